// Listing all students and the selected columns, whose padding follows the
// adjustment that the first listing row of a run switches for good.
#include "commands/listing.h"

#include <gtest/gtest.h>

#include "dialogue.h"

namespace {

const Student kLi("S001", "Li", 'M', "13800138001", "wx_li", "D1-101", 90);
const Student kAnn("S2", "Ann", 'F', "1", "w", "D", 1e6);

const std::string kAsk =
    "\n\tPress ENTER to SHOW the data field, others to HIDE it:"
    "\n\n\tShow or Hide the Student Number: "
    "\n\tShow or Hide the Name: "
    "\n\tShow or Hide the Gender: "
    "\n\tShow or Hide the Phone: "
    "\n\tShow or Hide the Wechat: "
    "\n\tShow or Hide the Dormitory: "
    "\n\tShow or Hide the Score: "
    "\n";

TEST(ListingTest, ShowDataListsEveryStudentUnderTheHeader) {
  Outcome outcome = RunCommand(ShowData, {kLi, kAnn}, "");
  EXPECT_EQ(outcome.output, kTitle + Row(kLi) + Row(kAnn));
}

TEST(ListingTest, ShowDataOnARosterLeftEmptyPrintsTheHeaderAlone) {
  ScratchFolder folder;
  Outcome outcome = RunCommand(ShowData, {}, "000\n");
  EXPECT_EQ(outcome.output, kNotice +
                                "\n\tThere is no data in the Students Kel."
                                "\n\tPress ENTER to load default file(stu.txt), or input a file "
                                "name:" +
                                kTitle);
}

// Names as users type them, each with the columns a terminal draws it in:
// every row pads the name as it pads an ASCII name of that many letters, so
// the columns after it line up.
TEST(ListingTest, RowsLineUpWhateverTheNamesScript) {
  struct Name {
    const char* text;
    std::size_t columns;
  };
  const Name names[] = {
      // Muhammad with harakat: four letters, four marks.
      {"\xD9\x85\xD9\x8F\xD8\xAD\xD9\x8E\xD9\x85\xD9\x8E\xD9\x91\xD8\xAF", 4},
      // Suresh in Devanagari: three letters, two vowel signs.
      {"\xE0\xA4\xB8\xE0\xA5\x81\xE0\xA4\xB0\xE0\xA5\x87\xE0\xA4\xB6", 3},
      // Kim Minjun in Hangul Jamo: three wide initials, medials and finals.
      {"\xE1\x84\x80\xE1\x85\xB5\xE1\x86\xB7\xE1\x84\x86\xE1\x85\xB5\xE1\x86\xAB"
       "\xE1\x84\x8C\xE1\x85\xAE\xE1\x86\xAB",
       6},
      {"\xEA\xB9\x80\xEB\xAF\xBC\xEC\xA4\x80", 6},  // the same in Hangul syllables
      {"\xE7\x8E\x8B\xF0\xA0\xAE\xB7", 4},          // a CJK Extension B ideograph
      {"Mia\xF0\x9F\x9A\x80", 5},                   // an emoji
      {"Jose\xCC\x81", 4},                          // a combining accent
      {"\xD5\xC5\xC8\xFD", 4},                      // GBK: a column a byte
  };
  std::vector<Student> roster;
  std::string expected = kTitle;
  for (const Name& name : names) {
    roster.emplace_back("S1", name.text, 'F', "13800138001", "wx_1", "D1-101", 90);
    const std::string standIn(name.columns, '#');
    std::string row = Row(Student("S1", standIn, 'F', "13800138001", "wx_1", "D1-101", 90));
    expected += row.replace(row.find(standIn), standIn.size(), name.text);
  }
  EXPECT_EQ(RunCommand(ShowData, roster, "").output, expected);
}

struct Case {
  const char* name;
  void (*command)(Session&);
  std::string input;
  std::string listing;  // what follows the seven questions
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class SelectedColumns : public ::testing::TestWithParam<Case> {};

TEST_P(SelectedColumns, Lists) {
  const Case& c = GetParam();
  Outcome outcome = RunCommand(c.command, {kLi, kAnn}, c.input);
  std::string expected = kAsk + c.listing;
  if (c.command != ShowSelectedData) expected = kTitle + Row(kLi) + Row(kAnn) + expected;
  EXPECT_EQ(outcome.output, expected);
}

void AfterAListing(Session& session) {
  ShowData(session);
  ShowSelectedData(session);
}

INSTANTIATE_TEST_SUITE_P(
    Show, SelectedColumns,
    ::testing::Values(
        Case{"NoColumn", ShowSelectedData, "x\nx\nx\nx\nx\nx\nx\n", "\n\n\n"},
        Case{"BlankHidesAColumn", ShowSelectedData, " \n \n \n \n \n \n \n", "\n\n\n"},
        Case{"OnlyScoreBeforeAnyRow", ShowSelectedData, "x\nx\nx\nx\nx\nx\n\n",
             "Score\n  90\n1e+06\n"},
        Case{"OnlyScoreAfterARow", AfterAListing, "x\nx\nx\nx\nx\nx\n\n", "Score\n90  \n1e+06\n"},
        Case{"AllColumnsBeforeAnyRow", ShowSelectedData, "\n\n\n\n\n\n\n",
             std::string("  StuNo.  ") + "  " + "   " + "  Name   " + "  " + "Gender" + " " +
                 "   Phone" + "  " + "    WeChat  " + " " + " " + "Dormitory" + "  " + "Score\n" +
                 "    S001" + "  " + "          Li" + "  " + "     M" + "  " + "13800138001" +
                 "  " + "   wx_li" + "  " + "    D1-101" + "  " + "  90" + "\n" + "      S2" +
                 "  " + "         Ann" + "  " + "     F" + "  " + "          1" + "  " +
                 "       w" + "  " + "         D" + "  " + "1e+06" + "\n"},
        Case{"AllColumnsAfterARow", AfterAListing, "\n\n\n\n\n\n\n",
             std::string("  StuNo.  ") + "  " + "  Name   " + "   " + "  " + "Gender" + " " +
                 "   Phone" + "  " + "    WeChat  " + " " + "Dormitory" + " " + "  " + "Score\n" +
                 "S001    " + "  " + "Li          " + "  " + "M     " + "  " + "13800138001" +
                 "  " + "wx_li   " + "  " + "D1-101    " + "  " + "90  " + "\n" + "S2      " +
                 "  " + "Ann         " + "  " + "F     " + "  " + "1          " + "  " +
                 "w       " + "  " + "D         " + "  " + "1e+06" + "\n"},
        Case{"EndOfInputHidesTheRest", ShowSelectedData, "\nx\n\n",
             std::string("  StuNo.  ") + "  " + "Gender" + " " + "\n" + "    S001" + "  " +
                 "     M" + "  " + "\n" + "      S2" + "  " + "     F" + "  " + "\n"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
