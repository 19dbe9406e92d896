// Listing all students and the selected columns, whose padding follows the
// adjustment that the first listing row of a run switches for good.
#include "listing.h"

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

struct Case {
  const char* name;
  void (*command)();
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

void AfterAListing() {
  ShowData();
  ShowSelectedData();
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
