// Sorting by each field in both directions, and the statistics report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "commands/load_save.h"
#include "commands/sort.h"
#include "commands/statistics.h"
#include "core/queries.h"
#include "core/roster.h"
#include "core/sort_keys.h"
#include "core/text.h"
#include "core/work_pool.h"
#include "dialogue.h"
#include "formats/roster_format.h"

namespace {

// The three texts between gender and score are the same for each student made here, so students
// from this helper differ only in number, name, gender and score.
Student Make(std::string no, std::string name, char gender, double score) {
  return Student(std::move(no), std::move(name), gender, "1", "w", "d", score);
}

// Reduces a roster to its numbers in roster order, so a wrong order shows up as a short list
// instead of whole records.
std::vector<std::string> Numbers(const std::vector<Student>& roster) {
  std::vector<std::string> numbers;
  for (const Student& stu : roster) numbers.emplace_back(stu.getNo());
  return numbers;
}

// The prompt is matched byte for byte. The tests expect the table's title straight after it, so
// any text printed in between fails them.
const std::string kDirection = "\n\tPress ENTER to sort in ASC order, others in DESC order: ";

// One sort to run: command sorts roster with answer as its whole input, and the numbers must then
// stand as in order. An empty answer is the end of input, which differs from "\n", an empty line.
struct SortCase {
  const char* name;
  std::function<void(Session&)> command;
  std::vector<Student> roster;
  std::string answer;
  std::vector<std::string> order;  // student numbers afterwards
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// SortCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SortCase& c, std::ostream* os) {
  *os << c.name;
}

class SortOrder : public ::testing::TestWithParam<SortCase> {};

// Checks the sorted roster against the expected numbers, then builds the rows from that same
// roster, so the listing is held to the order already checked.
TEST_P(SortOrder, SortsAndLists) {
  const SortCase& c = GetParam();
  Outcome outcome = RunCommand(c.command, c.roster, c.answer);
  EXPECT_EQ(Numbers(outcome.roster), c.order);
  std::string rows;
  for (const Student& stu : outcome.roster) rows += Row(stu);
  EXPECT_NE(outcome.output.find(kDirection + kTitle + rows), std::string::npos);
  // The rows must also be the very end of the output, so nothing may be printed after the listing.
  EXPECT_EQ(outcome.output.substr(outcome.output.size() - rows.size()), rows);
}

// Chosen so that text order and number order differ: as text "10" comes before "100", its longer
// continuation, and both before "9", while by value 9 would be first. The starting order is
// neither of the expected ones, so a sort that moves nothing fails.
const std::vector<Student> kNumbers = {Make("10", "a", 'M', 1), Make("9", "b", 'M', 2),
                                       Make("100", "c", 'M', 3)};
// Ordering by unsigned bytes gives Alice (0x41), alice (0x61), bob (0x62), then 0xD5 and 0xE7,
// which is 2, 3, 1, 5, 4. With signed bytes the last two would come first.
const std::vector<Student> kNames = {
    Make("1", "bob", 'M', 1), Make("2", "Alice", 'F', 2), Make("3", "alice", 'F', 3),
    Make("4", "\xE7\x8E\x8B", 'M', 4),  // UTF-8 after ASCII and GBK
    Make("5", "\xD5\xC5", 'M', 5)};     // GBK after ASCII
const std::vector<Student> kScores = {Make("a", "x", 'M', 90), Make("b", "y", 'F', 85.5),
                                      Make("c", "z", 'M', 100)};

// The argument of SortCommand is the index of the sort key. Only an empty line sorts ascending; a
// letter, a blank and the end of input all sort descending. The last argument turns each case's
// name into part of the test's name, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Sort, SortOrder,
    ::testing::Values(
        SortCase{"NumbersAsTextAscending", SortCommand(0), kNumbers, "\n", {"10", "100", "9"}},
        SortCase{"NumbersDescendingOnALetter", SortCommand(0), kNumbers, "a\n", {"9", "100", "10"}},
        SortCase{"ABlankMeansDescending", SortCommand(0), kNumbers, " \n", {"9", "100", "10"}},
        SortCase{"EndOfInputMeansDescending", SortCommand(0), kNumbers, "", {"9", "100", "10"}},
        SortCase{"NamesByBytes", SortCommand(1), kNames, "\n", {"2", "3", "1", "5", "4"}},
        SortCase{"GenderFBeforeM", SortCommand(2), {kScores[0], kScores[1]}, "\n", {"b", "a"}},
        SortCase{"GenderDescending", SortCommand(2), {kScores[1], kScores[0]}, "x\n", {"a", "b"}},
        SortCase{"ScoresDescending", SortCommand(6), kScores, "d\n", {"c", "a", "b"}},
        SortCase{"ScoresAscending", SortCommand(6), kScores, "\n", {"b", "a", "c"}},
        SortCase{"OneStudent", SortCommand(3), {kScores[0]}, "\n", {"a"}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return info.param.name; });

// Tries all pairs, each student with itself included. A comparison must be false for a student
// against itself, or it is no strict order as sorting needs. Students that share a number or a
// score make sure ties are covered too.
TEST(SortTest, EveryDescendingComparisonMirrorsItsAscendingTwin) {
  const std::vector<Student> students = {Student("1", "a", 'M', "1", "w", "d", 1),
                                         Student("2", "\xE7", 'F', "\xE7", "\xE7", "\xE7", 2),
                                         Student("2", "a", '\xE7', "1", "w", "d", 1),
                                         Student("10", "B", 'm', "0", "W", "D", -1)};
  for (const SortKey& key : kSortKeys) {
    const Comparison ascending = key.ascending, descending = key.descending;
    for (const Student& a : students) {
      EXPECT_FALSE(ascending(a, a));
      EXPECT_FALSE(descending(a, a));
      for (const Student& b : students) EXPECT_EQ(descending(a, b), ascending(b, a));
    }
  }
  // The gender compares as a signed code: a byte above 127 sorts first.
  EXPECT_TRUE(kSortKeys[2].ascending(students[2], students[1]));
}

// The comparison starts at "\n\tTo sort", so what an empty roster makes the command print earlier
// is left open. From there on the match is exact to the end: the prompt, the title and no rows.
TEST(SortTest, EmptyRosterListsTheHeaderAlone) {
  ScratchFolder folder;
  Outcome outcome = RunCommand(SortCommand(5), {}, "000\n\n");
  EXPECT_EQ(outcome.output.substr(outcome.output.find("\n\tTo sort")),
            "\n\tTo sort the students by their Dormitory.\n" + kDirection + kTitle);
}

// Runs the sort, a listing and a save in one menu session, to show that the sort changes the
// shared roster and not just its own listing.
TEST(SortTest, LaterListingsAndSavesSeeTheNewOrder) {
  ScratchFolder folder;
  Outcome outcome = RunMenu(kNumbers, "7\n\n\n2\n\n16\n\n\n18\n");
  // The numbers in text order, 10, 100, 9, are the entries 0, 2 and 1 of kNumbers.
  std::string rows = Row(kNumbers[0]) + Row(kNumbers[2]) + Row(kNumbers[1]);
  // Looking for the rows straight after the menu's prompt picks out the later listing; the sort's
  // own listing follows the direction prompt instead.
  EXPECT_NE(outcome.output.find("\n\tPlease choose:" + kTitle + rows), std::string::npos);
  std::string saved;
  AppendRosterHeader(saved);
  for (const Student& stu : outcome.roster) AppendRosterRecord(saved, stu);
  EXPECT_EQ(ReadFile("stu_out.txt"), saved);
  // The expected file was built from the final roster, so this check is what ties the file to the
  // sorted order.
  EXPECT_EQ(Numbers(outcome.roster), (std::vector<std::string>{"10", "100", "9"}));
}

// Builds the complete expected report. The figures come in as literal text, so each test states
// them itself, and the rows of top and bottom must be given in the order in which the report lists
// them.
std::string Report(const std::string& counts, const std::vector<Student>& top,
                   const std::vector<Student>& bottom) {
  std::string out = "\n\tThe Statistics Data of the Students are as follow:\n" + counts +
                    "\n\n\tThe Information of the MaxScore Students is : \n\n" + kTitle;
  for (const Student& stu : top) out += Row(stu);
  out += "\n\n\tThe Information of the MinScore Students is : \n\n" + kTitle;
  for (const Student& stu : bottom) out += Row(stu);
  return out;
}

TEST(StatisticsTest, OneStudent) {
  const Student one = Make("1", "a", 'M', 90);
  EXPECT_EQ(RunCommand(StatisticsData, {one}, "").output,
            Report("\n\tStudents: 1\n\t    Male: 1\n\t  Female: 0\n\tMaxScore: 90\n\tMinScore: "
                   "90\n\tAvgScore: 90",
                   {one}, {one}));
}

// Only a capital 'M' counts as male, so 'm' and 'F' make two females. Both students with 90 are
// listed, in roster order, and the average is 240 / 3 = 80.
TEST(StatisticsTest, TiesAndOtherLettersCountAsFemale) {
  const Student a = Make("1", "a", 'M', 90), b = Make("2", "b", 'm', 60),
                c = Make("3", "c", 'F', 90);
  EXPECT_EQ(RunCommand(StatisticsData, {a, b, c}, "").output,
            Report("\n\tStudents: 3\n\t    Male: 1\n\t  Female: 2\n\tMaxScore: 90\n\tMinScore: "
                   "60\n\tAvgScore: 80",
                   {a, c}, {b}));
}

// The sum is 275.5, and a third of it is 91.8333 when cut to six significant digits.
TEST(StatisticsTest, AverageWithSixDigits) {
  Statistics stats = ComputeStatistics(
      Roster({Make("1", "a", 'M', 100), Make("2", "b", 'F', 95.5), Make("3", "c", 'F', 80)}));
  EXPECT_EQ(FormatScore(stats.avgScore), "91.8333");
  EXPECT_EQ(stats.female, 2u);
}

// The plain sum, 2.5e308, is beyond the largest double and becomes infinite. Adding each score's
// third instead gives about 3.33333e307 + 5e307 = 8.33333e307.
TEST(StatisticsTest, HugeScoresAverageWithoutOverflow) {
  Statistics stats = ComputeStatistics(Roster(
      {Make("1", "a", 'M', 1e308), Make("2", "b", 'F', 1.5e308), Make("3", "c", 'F', 1e-320)}));
  EXPECT_EQ(FormatScore(stats.avgScore), "8.33333e+307");
  EXPECT_EQ(FormatScore(stats.maxScore), "1.5e+308");
}

// The lowest score here is 15000, so a search for the minimum that started from a fixed bound such
// as 10000 would report the bound instead.
TEST(StatisticsTest, ScoresAboveTenThousandAreTrueExtremes) {
  const Student a = Make("1", "a", 'M', 20000), b = Make("2", "b", 'F', 15000);
  EXPECT_EQ(RunCommand(StatisticsData, {a, b}, "").output,
            Report("\n\tStudents: 2\n\t    Male: 1\n\t  Female: 1\n\tMaxScore: 20000\n\tMinScore: "
                   "15000\n\tAvgScore: 17500",
                   {a}, {b}));
}

// The figures of a walk in the roster's order, which the blocks must give:
// the extremes as std::max and std::min fold them from the first score, the
// sum of each block of block students in order, the blocks' sums in order.
Statistics InOrder(const std::vector<Student>& roster, std::size_t block) {
  Statistics stats;
  stats.students = roster.size();
  // Needs at least one student. Starting from the first score is also what lets a NaN in first
  // place stay as both extremes.
  stats.maxScore = stats.minScore = roster[0].getScore();
  double total = 0, shares = 0, blockSum = 0, blockShares = 0;
  const double count = static_cast<double>(roster.size());
  for (std::size_t i = 0; i < roster.size(); ++i) {
    const double score = roster[i].getScore();
    stats.male += roster[i].getGender() == 'M';
    // The order of the arguments matters: std::max and std::min return the first one unless the
    // second is strictly better. A later NaN or an equal score therefore leaves the current
    // extreme in place; swapped, a NaN would replace it.
    stats.maxScore = std::max(stats.maxScore, score);
    stats.minScore = std::min(stats.minScore, score);
    blockSum += score;
    blockShares += score / count;
    // Closes a block after every block students and after the last one, which may end a shorter
    // block. The grouping changes the rounding: for 1e16 followed by six ones, blocks of one lose
    // each 1 and give 1e16, while blocks of two add 2 at a time and give 1e16 + 4.
    if ((i + 1) % block == 0 || i + 1 == roster.size()) {
      total += blockSum;
      shares += blockShares;
      blockSum = blockShares = 0;
    }
  }
  stats.female = stats.students - stats.male;
  // The sum of shares replaces the total only when the total is infinite or NaN; with a NaN among
  // the scores the shares are NaN as well.
  stats.avgScore = std::isfinite(total / count) ? total / count : shares;
  return stats;
}

// Made in blocks on every core, or inside a part of the pool (on one
// thread), the figures are those of the walk in order: the extremes skip
// scores that are not numbers but a first one, keep the first of equal
// ones (-0 before 0), and the average's digits depend on the block size
// alone. A roster of one block is summed student after student.
TEST(StatisticsTest, FiguresInBlocksAreThoseOfAWalkInOrder) {
  const double nan = std::nan("");
  const std::vector<std::vector<double>> rosters = {
      {1e16, 1, 1, 1, 1, 1, 1},  // the order of the sum shows in the average
      {nan, 5, 3},
      {5, nan, nan, 3, nan},
      {-0.0, 0.0, -0.0},
      {0.0, -0.0},
      {1e308, 1.5e308, 1e-320, 1e308},
      {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.1, 1.3}};
  for (const std::vector<double>& scores : rosters) {
    std::vector<Student> students;
    for (std::size_t i = 0; i < scores.size(); ++i) {
      // Genders go M, m, F in turn, so only the students at 0, 3, 6 and so on count as male.
      students.push_back(Make(std::to_string(i), "a", "MmF"[i % 3], scores[i]));
    }
    const Roster roster(students);
    for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, kWalkBlock}) {
      const Statistics expected = InOrder(students, block);
      Statistics onOne;
      // Computes the same figures from inside a pool part. The result is written through a
      // reference, so the part must have ended before onOne is read below.
      Pool().Run(1,
                 [&](std::size_t, std::stop_token) { onOne = ComputeStatistics(roster, block); });
      for (const Statistics& got : {ComputeStatistics(roster, block), onOne}) {
        SCOPED_TRACE(FormatScore(scores[0]) + "... in blocks of " + std::to_string(block));
        EXPECT_EQ(got.male, expected.male);
        EXPECT_EQ(got.female, expected.female);
        // Compared as text because a NaN never equals a NaN as a number, and == cannot tell -0
        // from 0.
        EXPECT_EQ(FormatScore(got.maxScore), FormatScore(expected.maxScore));
        EXPECT_EQ(FormatScore(got.minScore), FormatScore(expected.minScore));
        // Bit for bit, NaN as NaN.
        EXPECT_EQ(std::isnan(got.avgScore), std::isnan(expected.avgScore));
        // EXPECT_EQ compares doubles exactly, which is wanted here, but it would fail for two NaN
        // averages.
        if (!std::isnan(expected.avgScore)) {
          EXPECT_EQ(got.avgScore, expected.avgScore);
        }
      }
    }
  }
}

// Over several blocks the report lists the students of the highest and of
// the lowest score in the roster's order, from blocks that hold a few and
// from a block that holds more than it keeps places for (here many of the
// lowest, after as many of a score that was its lowest first), and none
// from blocks whose extremes are others.
TEST(StatisticsTest, TheHighestAndLowestStudentsOfManyBlocks) {
  std::vector<Student> roster;
  // Three full blocks and a fourth of ten students, so the last student, with a score of 90,
  // stands in a short block.
  const std::size_t size = 3 * kWalkBlock + 10;
  for (std::size_t i = 0; i < size; ++i) {
    double score = 50;
    if (i == 5 || i == kWalkBlock + 7 || i == size - 1) score = 90;
    if (i == 3 || i == 2 * kWalkBlock + 9) score = 10;
    // Later assignments win over earlier ones. This range and the next lie inside the second block
    // only while kWalkBlock is at least 11000; a smaller block size would need new ranges.
    if (i >= kWalkBlock + 100 && i < kWalkBlock + 5100) score = 20;
    if (i >= kWalkBlock + 6000 && i < kWalkBlock + 11000) score = 10;
    // The third block's own highest score is 89, held by 5900 students, and none of them may be
    // listed since the roster's highest is 90.
    if (i >= 2 * kWalkBlock + 100 && i < 2 * kWalkBlock + 6000) score = 89;
    roster.push_back(Make("S" + std::to_string(i), "a", i % 4 == 0 ? 'M' : 'F', score));
  }
  std::vector<Student> top, bottom;
  double total = 0;
  for (const Student& stu : roster) {
    if (stu.getScore() == 90) top.push_back(stu);
    if (stu.getScore() == 10) bottom.push_back(stu);
    total += stu.getScore();  // whole numbers: exact in any order
  }
  ASSERT_EQ(top.size(), 3u);
  // The 5000 students of the range in the second block, and the two single ones at 3 and at 2 *
  // kWalkBlock + 9.
  ASSERT_EQ(bottom.size(), 5002u);
  const std::string average = FormatScore(total / static_cast<double>(size));
  // Every fourth student from the first is male, which is size / 4 rounded up, hence (size + 3) /
  // 4: ten students would have three, at 0, 4 and 8.
  EXPECT_EQ(RunCommand(StatisticsData, roster, "").output,
            Report("\n\tStudents: " + std::to_string(size) +
                       "\n\t    Male: " + std::to_string((size + 3) / 4) +
                       "\n\t  Female: " + std::to_string(size - (size + 3) / 4) +
                       "\n\tMaxScore: 90\n\tMinScore: 10\n\tAvgScore: " + average,
                   top, bottom));
}

TEST(StatisticsTest, AnEmptyRosterHasNoScores) {
  ScratchFolder folder;
  Outcome outcome = RunCommand(StatisticsData, {}, "000\n");
  EXPECT_EQ(outcome.output.substr(outcome.output.find("\n\tThe Statistics")),
            Report("\n\tStudents: 0\n\t    Male: 0\n\t  Female: 0\n\tMaxScore: NaN\n\tMinScore: "
                   "NaN\n\tAvgScore: NaN",
                   {}, {}));
}

}  // namespace

namespace {

// The sort agrees with the comparison functions on keys that share long
// starts, hold zero bytes or bytes above 127, and repeat.
TEST(SortTest, OrdersLikeTheComparisonsOnAwkwardKeys) {
  // Texts holding a zero byte are given with their length, since a plain literal would end at the
  // zero. Three of the texts repeat the twelve bytes of "abcdefghijkl" and differ only in the
  // thirteenth.
  const std::vector<std::string> texts = {"",
                                          "a",
                                          std::string("a\0", 2),
                                          std::string("a\0b", 3),
                                          "abcdefghijkl",
                                          "abcdefghijklm",
                                          "abcdefghijklz",
                                          "abcdefghijkl\xE7",
                                          "ABCDEFGHIJKL",
                                          "\xE7\x8E\x8B",
                                          "\xD5\xC5",
                                          "9",
                                          "10"};
  // 0 and -0.0 compare equal and so form ties, while 1e-320 is tiny but still above zero.
  const double scores[] = {0, -0.0, 1, -1, 1e308, -1e308, 1e-320, 85.5, 85.5};
  std::vector<Student> roster;
  unsigned seed = 7;
  // The fixed seed makes the test repeatable, and the unsigned arithmetic wraps around by
  // definition when it overflows.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 300; ++i) {
    const std::string& text = texts[next() % texts.size()];
    // One text fills all the text fields, so every text key meets the awkward values, and the
    // gender runs over all byte values, not just letters.
    roster.emplace_back(text, text, static_cast<char>(next() % 256), text, text, text,
                        scores[next() % std::size(scores)]);
  }
  for (std::size_t i = 0; i < kSortKeyCount; ++i) {
    for (bool ascending : {true, false}) {
      Outcome outcome = RunCommand(SortCommand(i), roster, ascending ? "\n" : "x\n");
      Comparison comparison = ascending ? kSortKeys[i].ascending : kSortKeys[i].descending;
      // Accepts any order among students with equal keys, so the sort need not be stable.
      EXPECT_TRUE(std::is_sorted(outcome.roster.begin(), outcome.roster.end(), comparison));
      // The same students, each as often as before.
      for (const Student& stu : roster) {
        // A sorted result could still have lost some students or repeated others; comparing how
        // often each occurs catches that.
        EXPECT_EQ(std::count(roster.begin(), roster.end(), stu),
                  std::count(outcome.roster.begin(), outcome.roster.end(), stu));
      }
    }
  }
}

}  // namespace
