// Sorting by each field in both directions, and the statistics report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "commands/load_save.h"
#include "commands/sort.h"
#include "commands/statistics.h"
#include "core/roster.h"
#include "core/sort_keys.h"
#include "core/text.h"
#include "dialogue.h"
#include "formats/roster_format.h"

namespace {

Student Make(std::string no, std::string name, char gender, double score) {
  return Student(std::move(no), std::move(name), gender, "1", "w", "d", score);
}

std::vector<std::string> Numbers(const std::vector<Student>& roster) {
  std::vector<std::string> numbers;
  for (const Student& stu : roster) numbers.emplace_back(stu.getNo());
  return numbers;
}

const std::string kDirection = "\n\tPress ENTER to sort in ASC order, others in DESC order: ";

struct SortCase {
  const char* name;
  std::function<void(Session&)> command;
  std::vector<Student> roster;
  std::string answer;
  std::vector<std::string> order;  // student numbers afterwards
};

void PrintTo(const SortCase& c, std::ostream* os) {
  *os << c.name;
}

class SortOrder : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortOrder, SortsAndLists) {
  const SortCase& c = GetParam();
  Outcome outcome = RunCommand(c.command, c.roster, c.answer);
  EXPECT_EQ(Numbers(outcome.roster), c.order);
  std::string rows;
  for (const Student& stu : outcome.roster) rows += Row(stu);
  EXPECT_NE(outcome.output.find(kDirection + kTitle + rows), std::string::npos);
  EXPECT_EQ(outcome.output.substr(outcome.output.size() - rows.size()), rows);
}

const std::vector<Student> kNumbers = {Make("10", "a", 'M', 1), Make("9", "b", 'M', 2),
                                       Make("100", "c", 'M', 3)};
const std::vector<Student> kNames = {
    Make("1", "bob", 'M', 1), Make("2", "Alice", 'F', 2), Make("3", "alice", 'F', 3),
    Make("4", "\xE7\x8E\x8B", 'M', 4),  // UTF-8 after ASCII and GBK
    Make("5", "\xD5\xC5", 'M', 5)};     // GBK after ASCII
const std::vector<Student> kScores = {Make("a", "x", 'M', 90), Make("b", "y", 'F', 85.5),
                                      Make("c", "z", 'M', 100)};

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

TEST(SortTest, EmptyRosterListsTheHeaderAlone) {
  ScratchFolder folder;
  Outcome outcome = RunCommand(SortCommand(5), {}, "000\n\n");
  EXPECT_EQ(outcome.output.substr(outcome.output.find("\n\tTo sort")),
            "\n\tTo sort the students by their Dormitory.\n" + kDirection + kTitle);
}

TEST(SortTest, LaterListingsAndSavesSeeTheNewOrder) {
  ScratchFolder folder;
  Outcome outcome = RunMenu(kNumbers, "7\n\n\n2\n\n16\n\n\n18\n");
  std::string rows = Row(kNumbers[0]) + Row(kNumbers[2]) + Row(kNumbers[1]);
  EXPECT_NE(outcome.output.find("\n\tPlease choose:" + kTitle + rows), std::string::npos);
  std::string saved;
  AppendRosterHeader(saved);
  for (const Student& stu : outcome.roster) AppendRosterRecord(saved, stu);
  EXPECT_EQ(ReadFile("stu_out.txt"), saved);
  EXPECT_EQ(Numbers(outcome.roster), (std::vector<std::string>{"10", "100", "9"}));
}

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

TEST(StatisticsTest, TiesAndOtherLettersCountAsFemale) {
  const Student a = Make("1", "a", 'M', 90), b = Make("2", "b", 'm', 60),
                c = Make("3", "c", 'F', 90);
  EXPECT_EQ(RunCommand(StatisticsData, {a, b, c}, "").output,
            Report("\n\tStudents: 3\n\t    Male: 1\n\t  Female: 2\n\tMaxScore: 90\n\tMinScore: "
                   "60\n\tAvgScore: 80",
                   {a, c}, {b}));
}

TEST(StatisticsTest, AverageWithSixDigits) {
  Statistics stats = ComputeStatistics(
      Roster({Make("1", "a", 'M', 100), Make("2", "b", 'F', 95.5), Make("3", "c", 'F', 80)}));
  EXPECT_EQ(FormatScore(stats.avgScore), "91.8333");
  EXPECT_EQ(stats.female, 2u);
}

TEST(StatisticsTest, HugeScoresAverageWithoutOverflow) {
  Statistics stats = ComputeStatistics(Roster(
      {Make("1", "a", 'M', 1e308), Make("2", "b", 'F', 1.5e308), Make("3", "c", 'F', 1e-320)}));
  EXPECT_EQ(FormatScore(stats.avgScore), "8.33333e+307");
  EXPECT_EQ(FormatScore(stats.maxScore), "1.5e+308");
}

TEST(StatisticsTest, ScoresAboveTenThousandAreTrueExtremes) {
  const Student a = Make("1", "a", 'M', 20000), b = Make("2", "b", 'F', 15000);
  EXPECT_EQ(RunCommand(StatisticsData, {a, b}, "").output,
            Report("\n\tStudents: 2\n\t    Male: 1\n\t  Female: 1\n\tMaxScore: 20000\n\tMinScore: "
                   "15000\n\tAvgScore: 17500",
                   {a}, {b}));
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
  const double scores[] = {0, -0.0, 1, -1, 1e308, -1e308, 1e-320, 85.5, 85.5};
  std::vector<Student> roster;
  unsigned seed = 7;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 300; ++i) {
    const std::string& text = texts[next() % texts.size()];
    roster.emplace_back(text, text, static_cast<char>(next() % 256), text, text, text,
                        scores[next() % std::size(scores)]);
  }
  for (std::size_t i = 0; i < kSortKeyCount; ++i) {
    for (bool ascending : {true, false}) {
      Outcome outcome = RunCommand(SortCommand(i), roster, ascending ? "\n" : "x\n");
      Comparison comparison = ascending ? kSortKeys[i].ascending : kSortKeys[i].descending;
      EXPECT_TRUE(std::is_sorted(outcome.roster.begin(), outcome.roster.end(), comparison));
      // The same students, each as often as before.
      for (const Student& stu : roster) {
        EXPECT_EQ(std::count(roster.begin(), roster.end(), stu),
                  std::count(outcome.roster.begin(), outcome.roster.end(), stu));
      }
    }
  }
}

}  // namespace
