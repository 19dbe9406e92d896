// Search, add, modify and delete: the match rule seen through whole command
// dialogues, and the roster each leaves behind.
#include "commands/search_edit.h"

#include <gtest/gtest.h>

#include "core/queries.h"
#include "dialogue.h"

namespace {

// The students overlap on purpose, so that one query can hit several fields. The text 90 is the
// score of kLi and both the number and the score of kNinety, and 85 against 85.5 separates kLI
// from kLily. A changed field here changes the expected hits of many tests below.
const Student kLi("S001", "Li", 'M', "111", "wx1", "A1", 90);
const Student kLI("S002", "LI", 'F', "222", "wx2", "A2", 85);
const Student kLiMing("S003", "Li Ming", 'M', "333", "wx3", "A3", 70);
const Student kLily("S004", "Lily", 'F', "444", "wx4", "A4", 85.5);
const Student kM("S005", "M", 'M', "555", "555", "A5", 60);  // name M, phone = account id
// The gender is a lower-case f, so the query Female has to find it as it finds the upper-case F of
// kLI and kLily.
const Student kNinety("90", "Ninety", 'f', "666", "wx6", "A6", 90);
const std::vector<Student> kRoster = {kLi, kLI, kLiMing, kLily, kM, kNinety};

// The header row, the rows of the hits and the count message of a query.
std::string Found(const std::string& query, const std::vector<Student>& hits) {
  std::string out = "\n" + kTitle;
  for (const Student& stu : hits) out += Row(stu);
  if (hits.empty()) return out + "\n\tThere is no student with \"" + query + "\".\n";
  return out + "\n\tThere are " + std::to_string(hits.size()) + " students with \"" + query +
         "\".\n";
}

// Search prints this at the start of each round, so a test that leaves with 000 expects it once
// more after the last result.
const std::string kSearch = kNotice + "\n\tPlease input information of the student: ";

struct SearchCase {
  const char* name;
  std::string query;
  // The expected rows in roster order, with a student repeated once for each further field that
  // matches.
  std::vector<Student> hits;
};

// GoogleTest finds this overload by argument-dependent lookup and names the case in a failure
// instead of dumping its bytes.
void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

class SearchQuery : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchQuery, FindsByTheMatchRule) {
  const SearchCase& c = GetParam();
  // The 000 line answers the second prompt and ends the command; without it the dialogue would run
  // into the end of its input.
  Outcome outcome = RunCommand(Search, kRoster, c.query + "\n000\n");
  EXPECT_EQ(outcome.output, kSearch + Found(c.query, c.hits) + kSearch);
  EXPECT_EQ(outcome.roster, kRoster);
}

// Text fields match whole and without regard to case, while a score matches by the number the
// query starts with: 85.0, +85, 8.5e1 and 85abc all read as 85 and find kLI but not kLily with
// 85.5. Blanks in front are allowed for a score but not for a gender, so " m" finds nobody. " 000"
// is not the word that leaves, but a query for a score of 0, which no one here has. The name of a
// case becomes part of the test's name, so it must be unique and hold no blanks.
INSTANTIATE_TEST_SUITE_P(
    Search, SearchQuery,
    ::testing::Values(
        SearchCase{"WholeNamesIgnoringCase", "li", {kLi, kLI}},
        SearchCase{"NumberIgnoringCase", "s001", {kLi}},
        SearchCase{"NameWithABlank", "LI MING", {kLiMing}},
        SearchCase{"GenderLetter", "M", {kLi, kLiMing, kM, kM}},  // M by name and by gender
        SearchCase{"GenderWord", "Female", {kLI, kLily, kNinety}},
        SearchCase{"NoPartialGenderWord", "fem", {}}, SearchCase{"BlankBeforeTheGender", " m", {}},
        SearchCase{"ScoreAndNumber", "90", {kLi, kNinety, kNinety}},
        SearchCase{"ScoreWrittenOtherwise", "85.0", {kLI}},
        SearchCase{"ScoreWithSign", "+85", {kLI}}, SearchCase{"ScoreWithExponent", "8.5e1", {kLI}},
        SearchCase{"ScoreAfterBlanks", "  85", {kLI}},
        SearchCase{"ScoreBeforeText", "85abc", {kLI}},
        SearchCase{"TwoFieldsTwoRows", "555", {kM, kM}},
        SearchCase{"PaddedZeroesAreAQueryForZero", " 000", {}},
        SearchCase{"Nothing", "nobody", {}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

// An empty line brings back the bare prompt without the notice, which is why the two repeats are
// compared with prompt and not with kSearch.
TEST(SearchTest, EmptyLinesOnlyAskAgain) {
  Outcome outcome = RunCommand(Search, kRoster, "\n\n000\n");
  const std::string prompt = "\n\tPlease input information of the student: ";
  EXPECT_EQ(outcome.output, kSearch + prompt + prompt);
}

TEST(SearchTest, AQueryCountsOneHitPerTest) {
  // Number, name, gender, phone, WeChat and dormitory each match m, which makes six hits; the
  // score of 1 is the only field that the query 1 can match.
  const Student everything("m", "M", 'M', "m", "m", "m", 1);
  EXPECT_EQ(CountHits(Query("m"), everything), 6);
  EXPECT_EQ(CountHits(Query("1"), everything), 1);
  EXPECT_EQ(CountHits(Query("x"), everything), 0);
}

// A query that names no gender must not find a student by a gender byte that
// happens to be NUL, nor delete it with "delete all".
TEST(SearchTest, ANulGenderIsFoundByNoQuery) {
  const Student nul("S9", "Nul", '\0', "9", "w9", "d9", 9);
  EXPECT_EQ(CountHits(Query("nobody"), nul), 0);
  EXPECT_EQ(CountHits(Query(""), nul), 0);
  // The empty line is harmless while nobody finds no one, since it only answers the search prompt
  // again. If the NUL gender were a hit, the same line would be ENTER at the delete-all choice and
  // the student would be gone.
  Outcome outcome = RunCommand([](Session& s) { DeleteStudent(s); }, {kLi, nul}, "nobody\n\n000\n");
  EXPECT_EQ(outcome.roster, (std::vector<Student>{kLi, nul}));
}

// The prompts run on without the answers between them because typed input is not part of the
// captured output.
const std::string kAddPrompts =
    "\n\tInput student No.: \n\tInput student Name: \n\tInput student Gender(M/F): "
    "\n\tInput student Phone: \n\tInput student WeChat: \n\tInput student Dormitory: "
    "\n\tInput student Score: ";
const std::string kAdded = "\n\tA student has been added.\n";
const std::string kNumberPrompt = "\n\tInput student No.: ";
const std::string kGenderAgain = "\n\tInvalid. Please input 'M' or 'F':";
const std::string kScoreAgain = "\n\tInvalid. Please input a positive number:";

// Only the first word of the name line is kept, so "Li Ming" is stored as Li and Ming does not
// spill into the gender. The dormitory line is different: "A 90" answers the dormitory and the
// score at once. Empty lines and leading blanks are skipped without a new prompt, a score of 0 is
// accepted, and a number already in the roster may be added again.
TEST(AddTest, AddsStudentsUntil000) {
  const Student first("S9", "Li", 'M', "1", "w", "A", 90);
  const Student second("S9", "Bo", 'F', "2", "x", "B", 0);
  Outcome outcome = RunCommand(AddStudent, {kLi},
                               "S9\nLi Ming\nmale\n1\nw\nA 90\n"
                               "\n  S9\n\nBo\nf\n2\nx\nB\n0\n"
                               "  000\n");
  EXPECT_EQ(outcome.output, kNotice + kAddPrompts + kAdded + Row(first) + "\n" + kNotice +
                                kAddPrompts + kAdded + Row(second) + "\n" + kNotice +
                                kNumberPrompt);
  EXPECT_EQ(outcome.roster, (std::vector<Student>{kLi, first, second}));
}

// A refused gender is echoed and the rest of its line dropped: "x M" echoes x, and the M is not
// taken as the next answer. Refused scores are not echoed. The lines -1 and abc each bring the
// score prompt back, the empty line brings nothing, and 90abc is taken as 90 with its tail
// dropped, so that the following 000 reaches the number prompt.
TEST(AddTest, ChecksTheGenderAndTheScore) {
  const Student added("S9", "Li", 'F', "1", "w", "A", 90);
  Outcome outcome =
      RunCommand(AddStudent, {}, "S9\nLi\nx M\n0\nfemale\n1\nw\nA\n-1\nabc\n\n90abc\n000\n");
  EXPECT_EQ(outcome.output,
            kNotice +
                "\n\tInput student No.: \n\tInput student Name: \n\tInput student Gender(M/F): "
                "x\n" +
                kGenderAgain + "0\n" + kGenderAgain +
                "\n\tInput student Phone: \n\tInput student WeChat: \n\tInput student "
                "Dormitory: \n\tInput student Score: " +
                kScoreAgain + kScoreAgain + kAdded + Row(added) + "\n" + kNotice + kNumberPrompt);
  EXPECT_EQ(outcome.roster, std::vector<Student>{added});
}

const std::string kModify = kNotice +
                            "\n\tTo modify students, we need to find them first."
                            "\n\tPlease input information of the students to be changed:";
const std::string kModifyChoice = "\n\tPress ENTER to modify all or input the StudentNo.:";
const std::string kHint =
    "Input the information to be changed. If make no change, press the ENTER key.\n";
const std::string kAllIntro = "\n\tYou are going to change all the above students. " + kHint;
const std::string kFieldPrompts =
    "\n\tInput a new student No.: \n\tInput student Name: \n\tInput student Gender(M/F): "
    "\n\tInput student Phone: \n\tInput student WeChat: \n\tInput student Dormitory: "
    "\n\tInput student Score: ";

std::string Changed(std::size_t count) {
  return "\n\tThere are " + std::to_string(count) + " students changed.\n";
}

// The student is taken by value, so the shared constants stay as they are. A lambda passed as
// change must capture nothing, or it would not convert to a function pointer.
Student With(Student stu, void (*change)(Student&)) {
  change(stu);
  return stu;
}

// Eight empty lines follow the query: one chooses all the hits, and seven leave the fields as they
// are. The count is then 0 and no rows are printed, although two students were found.
TEST(ModifyTest, EnterEverywhereChangesNothing) {
  Outcome outcome =
      RunCommand([](Session& s) { ModifyStudent(s); }, kRoster, "li\n\n\n\n\n\n\n\n\n000\n");
  EXPECT_EQ(outcome.output, kModify + Found("li", {kLi, kLI}) + kModifyChoice + kAllIntro +
                                kFieldPrompts + Changed(0) + kModify);
  EXPECT_EQ(outcome.roster, kRoster);
}

// The dormitory is the sixth field, so after the query come one empty line for the choice and five
// for the fields before it. kM is hit by name and by gender, and therefore is printed twice and
// counted twice: 4 changes for 3 students.
TEST(ModifyTest, ModifyAllChangesEveryHit) {
  Outcome outcome =
      RunCommand([](Session& s) { ModifyStudent(s); }, kRoster, "m\n\n\n\n\n\n\nZ9\n\n000\n");
  auto moved = [](Student& stu) { stu.setDormitory("Z9"); };
  const Student li = With(kLi, moved), liMing = With(kLiMing, moved), m = With(kM, moved);
  EXPECT_EQ(outcome.output, kModify + Found("m", {kLi, kLiMing, kM, kM}) + kModifyChoice +
                                kAllIntro + kFieldPrompts + Row(li) + Row(liMing) + Row(m) +
                                Row(m) + Changed(4) + kModify);
  EXPECT_EQ(outcome.roster, (std::vector<Student>{li, kLI, liMing, kLily, m, kNinety}));
}

// Both students have number 7 but only a is found by x, so changing all hits must go by the entry
// found and not by its number, or b would change too. Unlike in adding, the name is read as a
// whole line and stays "Li Ming".
TEST(ModifyTest, ModifyAllWritesBackIntoTheEntryItFound) {
  const Student a("7", "x", 'M', "1", "w", "d", 1), b("7", "y", 'M', "2", "w", "d", 2);
  Outcome outcome = RunCommand([](Session& s) { ModifyStudent(s); }, {a, b},
                               "x\n\n8\nLi Ming\nF\n\n\n\n50\n000\n");
  const Student changed("8", "Li Ming", 'F', "1", "w", "d", 50);
  EXPECT_EQ(outcome.roster, (std::vector<Student>{changed, b}));
}

// The query finds only c, yet 007 reaches a and b: the number is looked up in the whole roster,
// not among the hits. Here 000 is an ordinary number that no one has, and does not leave. The
// blanks around D9 are kept.
TEST(ModifyTest, ByNumberChangesEveryStudentWithIt) {
  const Student a("007", "x", 'M', "1", "w", "d", 1), b("007", "y", 'F', "2", "w", "d", 2);
  const Student c("008", "z", 'M', "3", "w", "d", 3);
  Outcome outcome = RunCommand([](Session& s) { ModifyStudent(s); }, {a, c, b},
                               "z\n000\ns001\n007\n\n\n\n\n\n D9 \n\n000\n");
  auto moved = [](Student& stu) { stu.setDormitory(" D9 "); };
  EXPECT_EQ(outcome.output, kModify + Found("z", {c}) + kModifyChoice +
                                "\n\tThere is no student with StudentNo.: 000\n"
                                "\n\tPlease input a StudentNo. again: "
                                "\n\tThere is no student with StudentNo.: s001\n"
                                "\n\tPlease input a StudentNo. again: "
                                "\n\tYou are going to change the students with StudentNo.: 007. " +
                                kHint + kFieldPrompts + Row(With(a, moved)) + Row(With(b, moved)) +
                                "\n\tThe student with StudentNo.: 007 has been changed.\n" +
                                kModify);
  EXPECT_EQ(outcome.roster, (std::vector<Student>{With(a, moved), c, With(b, moved)}));
}

TEST(ModifyTest, ANewNumberIsNamedInTheConfirmation) {
  Outcome outcome =
      RunCommand([](Session& s) { ModifyStudent(s); }, {kLi}, "li\nS001\nS100\n\n\n\n\n\n\n000\n");
  EXPECT_NE(outcome.output.find("\n\tThe student with StudentNo.: S100 has been changed.\n"),
            std::string::npos);
  EXPECT_EQ(outcome.roster[0].getNo(), "S100");
}

// After the refused x the empty line no longer means no change; it is passed over without output
// until f comes. Were it taken as no change, f would land in the phone. The score 0 is a real new
// value, distinct from an empty line.
TEST(ModifyTest, GenderAndScoreChecksRejectWithoutEcho) {
  Outcome outcome = RunCommand([](Session& s) { ModifyStudent(s); }, {kLi},
                               "li\n\n\n\nx\n\nf\n\n\n\n-5\n0\n000\n");
  EXPECT_EQ(outcome.output, kModify + Found("li", {kLi}) + kModifyChoice + kAllIntro +
                                "\n\tInput a new student No.: \n\tInput student Name: "
                                "\n\tInput student Gender(M/F): " +
                                kGenderAgain +
                                "\n\tInput student Phone: \n\tInput student WeChat: "
                                "\n\tInput student Dormitory: \n\tInput student Score: " +
                                kScoreAgain +
                                Row(Student("S001", "Li", 'F', "111", "wx1", "A1", 0)) +
                                Changed(1) + kModify);
}

const std::string kDelete = kNotice +
                            "\n\tTo delete students, we need to find them first."
                            "\n\tPlease input information of the students to be deleted:";
const std::string kDeleteChoice = "\n\tPress ENTER to delete all or input the StudentNo.:";

// The search lists kM twice, for phone and for WeChat, but the deletion counts the student once,
// whereas modifying all counts each hit.
TEST(DeleteTest, DeleteAllRemovesEachFoundStudentOnce) {
  Outcome outcome = RunCommand([](Session& s) { DeleteStudent(s); }, kRoster, "555\n\n000\n");
  EXPECT_EQ(outcome.output, kDelete + Found("555", {kM, kM}) + kDeleteChoice +
                                "\n\tThere are 1 students deleted.\n" + kDelete);
  EXPECT_EQ(outcome.roster, (std::vector<Student>{kLi, kLI, kLiMing, kLily, kNinety}));
}

// Two equal entries are two students, so both go and both count; removing the repeated hits of one
// student must not merge them.
TEST(DeleteTest, DeleteAllRemovesExactDuplicates) {
  Outcome outcome =
      RunCommand([](Session& s) { DeleteStudent(s); }, {kLi, kLI, kLi}, "s001\n\n000\n");
  EXPECT_NE(outcome.output.find("\n\tThere are 2 students deleted.\n"), std::string::npos);
  EXPECT_EQ(outcome.roster, std::vector<Student>{kLI});
}

// ENTER means all only at the first choice. Once a number has been refused, an empty line is just
// another number that no one has. The number is compared exactly, so s001 misses S001 although the
// search ignores case, and 007 deletes a and b, which the query li did not find.
TEST(DeleteTest, ByNumberRemovesEveryStudentWithItFoundOrNot) {
  const Student a("007", "x", 'M', "1", "w", "d", 1), b("007", "y", 'F', "2", "w", "d", 2);
  Outcome outcome =
      RunCommand([](Session& s) { DeleteStudent(s); }, {a, kLi, b}, "li\n \n\ns001\n007\n000\n");
  EXPECT_EQ(outcome.output, kDelete + Found("li", {kLi}) + kDeleteChoice +
                                "\n\tThere is no student with StudentNo.:  \n" + kNotice +
                                "\n\tPlease input a StudentNo. again: "
                                "\n\tThere is no student with StudentNo.: \n" +
                                kNotice +
                                "\n\tPlease input a StudentNo. again: "
                                "\n\tThere is no student with StudentNo.: s001\n" +
                                kNotice +
                                "\n\tPlease input a StudentNo. again: "
                                "\n\tThere are 2 students deleted with StudentNo.: 007\n" +
                                kDelete);
  EXPECT_EQ(outcome.roster, std::vector<Student>{kLi});
}

// At this prompt 000 ends the whole command, with no further kDelete, while the same input in
// ModifyStudent is looked up as a number.
TEST(DeleteTest, ZeroesAtTheNumberPromptLeaveWithACountOfNone) {
  Outcome outcome = RunCommand([](Session& s) { DeleteStudent(s); }, {kLi}, "li\n000\n");
  EXPECT_EQ(outcome.output, kDelete + Found("li", {kLi}) + kDeleteChoice +
                                "\n\tThere are 0 students deleted with StudentNo.: 000\n");
  EXPECT_EQ(outcome.roster, std::vector<Student>{kLi});
}

TEST(DeleteTest, EmptyingTheRosterKeepsAsking) {
  Outcome outcome = RunCommand([](Session& s) { DeleteStudent(s); }, {kLi}, "li\nS001\nli\n000\n");
  EXPECT_EQ(outcome.output, kDelete + Found("li", {kLi}) + kDeleteChoice +
                                "\n\tThere are 1 students deleted with StudentNo.: S001\n" +
                                kDelete + Found("li", {}) + kDelete);
  EXPECT_TRUE(outcome.roster.empty());
}

// Over many blocks of the roster, walked on every core: a search lists its
// hits in the roster's order (a student hit twice, twice), also more of them
// than are formatted at a time; modify and delete by number reach every
// student with the number, in whichever block.
TEST(SearchEditTest, HitsOverManyBlocksInTheRostersOrder) {
  // Two full blocks and a short third one of ten students.
  const std::size_t size = 2 * kWalkBlock + 10;
  std::vector<Student> roster;
  for (std::size_t i = 0; i < size; ++i) {
    // The hits sit at the edges, where a walk in blocks could lose or reorder them: the first
    // student, the last of the first block, the first of the second block and the last of all.
    const bool zed = i == 0 || i == kWalkBlock - 1 || i == kWalkBlock || i == size - 1;
    roster.emplace_back(i == size - 2 ? "S1" : "S" + std::to_string(i), zed ? "Zed" : "Name",
                        i % 3 ? 'F' : 'M', "1", "w", i == kWalkBlock ? "zed" : "d", 50);
  }
  // The student at kWalkBlock also has zed as dormitory, so it comes twice in a row. The query ZED
  // thus has five rows for four students.
  const std::vector<Student> zeds = {roster[0], roster[kWalkBlock - 1], roster[kWalkBlock],
                                     roster[kWalkBlock], roster[size - 1]};
  Outcome found = RunCommand(Search, roster, "ZED\n000\n");
  EXPECT_EQ(found.output, kSearch + Found("ZED", zeds) + kSearch);
  std::vector<Student> men;
  for (const Student& stu : roster) {
    if (stu.getGender() == 'M') men.push_back(stu);
  }
  // Every third student is a man, which gives a long list of hits. EXPECT_TRUE on the comparison
  // keeps a failure from printing both outputs in full.
  EXPECT_TRUE(RunCommand(Search, roster, "m\n000\n").output == kSearch + Found("m", men) + kSearch);

  std::vector<Student> renamed = roster, deleted;
  // Number S1 is at index 1, in the first block, and at size - 2, in the last one. Neither is a
  // hit of zed, so both are reached by number alone.
  for (std::size_t i : {std::size_t{1}, size - 2}) {
    renamed[i] = Student("S1", "Bo", renamed[i].getGender(), "1", "w", "d", 50);
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (i != 1 && i != size - 2) deleted.push_back(roster[i]);
  }
  EXPECT_TRUE(
      RunCommand([](Session& s) { ModifyStudent(s); }, roster, "zed\nS1\n\nBo\n\n\n\n\n\n000\n")
          .roster == renamed);
  EXPECT_TRUE(RunCommand([](Session& s) { DeleteStudent(s); }, roster, "zed\nS1\n000\n").roster ==
              deleted);
}

// The input ends at the score in adding and at the gender in modifying. Neither leaves a trace in
// the roster, not even the S100 and Bo already typed, so the answers must be complete before any
// student is touched.
TEST(SearchEditTest, EndOfInputChangesNothingHalfEntered) {
  Outcome added = RunMenu({kLi}, "4\nS9\nBo\nM\n1\nw\nd\n");
  EXPECT_EQ(added.roster, std::vector<Student>{kLi});
  EXPECT_EQ(added.status, 0);
  Outcome modified = RunMenu({kLi}, "5\nli\n\nS100\nBo\n");
  EXPECT_EQ(modified.roster, std::vector<Student>{kLi});
  // The end of the input adds a line break after the prompt that was left unanswered.
  const std::string ending = "\n\tInput student Gender(M/F): \n";
  EXPECT_EQ(modified.output.substr(modified.output.size() - ending.size()), ending);
}

}  // namespace
