// The student record: its listing row, equality and the score setter.
#include "core/student.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "app/session.h"
#include "commands/listing.h"
#include "dialogue.h"
#include "terminal/console.h"

namespace {

// Arguments can only be replaced from the front, so a test that changes the score has to spell out
// the six before it. The expected rows and equality checks below rely on these defaults.
Student Make(const char* no = "S001", const char* name = "Li", char gender = 'M',
             const char* phone = "13800000000", const char* wechat = "wx1",
             const char* dormitory = "D1-101", double score = 90) {
  return Student(no, name, gender, phone, wechat, dormitory, score);
}

TEST(StudentTest, RowPutsEachFieldInItsColumn) {
  // Columns with 8-column tab stops: number 0, name 10, gender 24, phone 32,
  // account 45, dormitory 56, score 67.
  EXPECT_EQ(Row(Make()), "S001      Li            Male    13800000000  wx1  \tD1-101     90\n");
  EXPECT_EQ(Row(Make("S2", "Ann", 'F', "1", "w", "D", 92.5)),
            "S2        Ann           Female  1            w    \tD          92.5\n");
}

TEST(StudentTest, RowWritesLongValuesWholeAndShiftsTheRest) {
  // The 11-character number overruns its 8 columns but keeps the two blanks after it, so the name
  // starts at column 13 instead of 10. The shifts add up until the account ends at column 65,
  // where the tab moves on to 72 instead of 56.
  EXPECT_EQ(
      Row(Make("S0000000001", "Maximilian Alexander", 'x', "1", "wechat_id", "Dorm-12345", 1e6)),
      "S0000000001  Maximilian Alexander  Unkown  1            wechat_id\tDorm-12345   1e+06\n");
}

TEST(StudentTest, GenderWordsAreCaseSensitive) {
  EXPECT_STREQ(GenderWord('M'), "Male");
  EXPECT_STREQ(GenderWord('F'), "Female");
  EXPECT_STREQ(GenderWord('m'), "Unkown");
  EXPECT_STREQ(GenderWord('\0'), "Unkown");
}

// Padded output after a listing row is left-adjusted (the selected columns'
// listing): the listing writer marks the session when it writes a row.
TEST(StudentTest, ListedRowSwitchesTheSessionToLeftAdjustment) {
  std::istringstream in;
  std::ostringstream out;
  Console console(in, out);
  Session session(console);
  ListingWriter writer(session);
  writer.Flush();
  EXPECT_FALSE(session.rowsListed);
  writer.Add(Make());
  writer.Flush();
  EXPECT_EQ(out.str(), Row(Make()));
  EXPECT_TRUE(session.rowsListed);
}

// Each unequal record differs from base in one field, so an operator that skipped a field would
// fail on that field's line.
TEST(StudentTest, EqualityComparesAllSevenFields) {
  const Student base = Make();
  EXPECT_TRUE(base == Make());
  EXPECT_TRUE(base == Make("S001", "Li", 'M', "13800000000", "wx1", "D1-101", 90.0));
  EXPECT_FALSE(base == Make("S002"));
  EXPECT_FALSE(base == Make("S001", "LI"));
  EXPECT_FALSE(base == Make("S001", "Li", 'F'));
  EXPECT_FALSE(base == Make("S001", "Li", 'M', "2"));
  EXPECT_FALSE(base == Make("S001", "Li", 'M', "13800000000", "wx2"));
  EXPECT_FALSE(base == Make("S001", "Li", 'M', "13800000000", "wx1", "D2"));
  EXPECT_FALSE(base == Make("S001", "Li", 'M', "13800000000", "wx1", "D1-101", 90.5));
  const Student nan =
      Make("S001", "Li", 'M', "1", "w", "d", std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(nan == nan);  // a score that is not a number equals nothing
}

TEST(StudentTest, SetScoreRefusesNegativeScores) {
  Student stu = Make();
  EXPECT_TRUE(stu.setScore(0));
  EXPECT_EQ(stu.getScore(), 0);
  EXPECT_TRUE(stu.setScore(1e9));
  EXPECT_FALSE(stu.setScore(-0.5));
  EXPECT_EQ(stu.getScore(), 1e9);
}

}  // namespace
