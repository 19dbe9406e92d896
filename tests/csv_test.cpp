// CSV files: the reader over what spreadsheets and people write, the exact
// bytes the writer produces, round trips both ways, and the Load and Save
// dialogues on names ending in .csv.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "app/session.h"
#include "commands/load_save.h"
#include "core/interrupt.h"
#include "core/roster.h"
#include "dialogue.h"
#include "formats/csv_format.h"
#include "formats/input_file.h"
#include "formats/roster_format.h"
#include "platform/conventions.h"
#include "platform/files.h"
#include "terminal/console.h"

namespace {

using namespace std::string_literals;

// Ends in a plain LF, so a test that needs the CR LF layout passes it through CrLf. The seven
// names are in the order the writer uses.
const std::string kHeader = "StuNo,Name,Gender,Phone,WeChat,Dormitory,Score\n";
// The UTF-8 byte order mark. Cases with and without it expect the same students, so it must not
// end up in the first column's name.
const std::string kMark = "\xEF\xBB\xBF";
const std::string kWangUtf8 = "\xE7\x8E\x8B\xE5\xB0\x8F";  // two Chinese characters
// These bytes are not valid UTF-8. A test that gets them back unchanged shows that values are
// carried as bytes and not converted.
const std::string kZhangGbk = "\xD5\xC5\xC8\xFD";          // two more, in GBK

// kLi and kWang are the parsed forms of kLiRow and kWangRow below. Change a student and its row
// together, or the tests that read one and expect the other fail.
const Student kLi("S001", "Li", 'M', "13800138001", "wx_li", "D1-101", 90);
const Student kWang("S002", kWangUtf8, 'F', "13800138002", "wx_wang", "D2-202", 85.5);
const std::string kLiRow = "S001,Li,M,13800138001,wx_li,D1-101,90\n";
const std::string kWangRow = "S002," + kWangUtf8 + ",F,13800138002,wx_wang,D2-202,85.5\n";

// One input for the reader and all that it should leave behind. The students before a faulty row
// are still expected, so a case can have both students and a warning.
struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<Student> students;
  std::vector<std::string> warnings;
  // Stays null when the header has all the columns needed, so most cases leave it off. A header
  // that lacks one gives the column's name here and no warning.
  const char* missingColumn = nullptr;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its
// messages, where it would otherwise dump the object's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class CsvReaderCase : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CsvReaderCase, ReadsTheStudents) {
  const ReadCase& c = GetParam();
  // Pieces of every size give the same result: a mark, a quote pair, a CR LF
  // or the first row may be cut anywhere.
  for (std::size_t piece :
       {c.bytes.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
    Roster students;
    CsvReader reader(students);
    for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
      reader.Feed(std::string_view(c.bytes).substr(at, piece));
    }
    reader.Finish();
    EXPECT_EQ(students.ToStudents(), c.students) << "pieces of " << piece;
    EXPECT_EQ(reader.warnings(), c.warnings) << "pieces of " << piece;
    EXPECT_STREQ(reader.missingColumn(), c.missingColumn) << "pieces of " << piece;
  }

  // A large file is read in parts at once, cut at line ends, quoted or not:
  // here every file is, in two parts and in as many as the work pool runs.
  ScratchFolder folder;
  WriteFile("x.csv", c.bytes);
  for (std::uintmax_t partBytes : {kLoadPartBytes, std::uintmax_t{1}}) {
    std::optional<LoadedCsv> loaded = ReadCsvFile("x.csv", CsvPart::Whole, 0, partBytes);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->students.ToStudents(), c.students) << "parts of " << partBytes;
    EXPECT_EQ(loaded->warnings, c.warnings) << "parts of " << partBytes;
    EXPECT_STREQ(loaded->missingColumn, c.missingColumn) << "parts of " << partBytes;
  }
}

// Puts a CR before each LF, so "a\n" becomes "a\r\n". The text must not hold CR LF already, since
// that would become CR CR LF.
std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CsvReaderCase,
    ::testing::Values(
        ReadCase{"Plain", kHeader + kLiRow + kWangRow, {kLi, kWang}, {}},
        ReadCase{
            "CrLfAndAByteOrderMark", kMark + CrLf(kHeader + kLiRow + kWangRow), {kLi, kWang}, {}},
        ReadCase{"NoLineEndAtTheEnd",
                 kHeader + kLiRow + "S002,B,F,2,w,d,80",
                 {kLi, Student("S002", "B", 'F', "2", "w", "d", 80)},
                 {}},
        ReadCase{"LoneCrLineEnds",
                 "StuNo,Name,Gender,Phone,WeChat,Dormitory,Score\rS1,A,M,1,w,d,1\r",
                 {Student("S1", "A", 'M', "1", "w", "d", 1)},
                 {}},
        ReadCase{"QuotesCommasAndDoubledQuotes",
                 kHeader + "\"S1\",\"Li, Ming\",\"M\",1,\"say \"\"hi\"\"\",\"\",90\n",
                 {Student("S1", "Li, Ming", 'M', "1", "say \"hi\"", "", 90)},
                 {}},
        ReadCase{"LineBreaksInQuotesBecomeBlanks",
                 kHeader + "S1,\"Li\nMing\",M,1,\"a\r\nb\",d,90\nS2,B,M,1,w,d,x\n",
                 {Student("S1", "Li Ming", 'M', "1", "a b", "d", 90)},
                 {"line 5: the score \"x\" is not a number; the students before it were read"}},
        ReadCase{"ValuesKeepTheirBlanks",
                 kHeader + "S1, Li Ming ,M,\" 1\",w ,d, 90 \n",
                 {Student("S1", " Li Ming ", 'M', " 1", "w ", "d", 90)},
                 {}},
        ReadCase{"QuotesInsideAndAfterValuesAreKept",
                 kHeader + "S1,Li\"s,M,\"ab\"c,w,d,90\n",
                 {Student("S1", "Li\"s", 'M', "abc", "w", "d", 90)},
                 {}},
        ReadCase{"Semicolons",
                 kMark + CrLf("StuNo;Name;Gender;Phone;WeChat;Dormitory;Score\n"
                              "S1;Li, Ming;F;1;w;d;85,5\nS2;B;M;2;w;d;70.25\n"),
                 {Student("S1", "Li, Ming", 'F', "1", "w", "d", 85.5),
                  Student("S2", "B", 'M', "2", "w", "d", 70.25)},
                 {}},
        ReadCase{"SemicolonsWithAQuotedCommaInAName",
                 "StuNo;Name;Gender;Phone;WeChat;Dormitory;Score;\"Notes, misc\"\n"
                 "S1;Li;M;1;w;d;90;x\n",
                 {Student("S1", "Li", 'M', "1", "w", "d", 90)},
                 {}},
        ReadCase{"ACommaDecimalMarkNeedsSemicolons",
                 kHeader + "S1,Li,M,1,w,d,\"85,5\"\n",
                 {},
                 {"line 2: the score \"85,5\" is not a number; the students before it were read"}},
        ReadCase{"ColumnsInAnotherOrderAndOthersIgnored",
                 " score ,Class,NAME,No.,WeChat,Gender.,Dormitory,Phone\n"
                 "90,3A,Li,S001,wx_li,Male,D1-101,13800138001\n",
                 {kLi},
                 {}},
        // Spreadsheets of Chinese users name the columns in Chinese, in
        // UTF-8 or in GBK.
        ReadCase{"ChineseColumnNames",
                 "\xE5\xAD\xA6\xE5\x8F\xB7,\xE5\xA7\x93\xE5\x90\x8D,"
                 "\xE6\x80\xA7\xE5\x88\xAB,\xE7\x94\xB5\xE8\xAF\x9D,"
                 "\xE5\xBE\xAE\xE4\xBF\xA1,\xE5\xAE\xBF\xE8\x88\x8D,"
                 "\xE6\x88\x90\xE7\xBB\xA9\n" +
                     kLiRow,
                 {kLi},
                 {}},
        ReadCase{"ChineseColumnNamesInGbk",
                 "\xB3\xC9\xBC\xA8,\xD1\xA7\xBA\xC5,\xD0\xD5\xC3\xFB,\xD0\xD4\xB1\xF0,"
                 "\xB5\xE7\xBB\xB0,\xCE\xA2\xD0\xC5,\xCB\xDE\xC9\xE1\n"
                 "90,S001,Li,M,13800138001,wx_li,D1-101\n",
                 {kLi},
                 {}},
        ReadCase{"NumberNamesTheStudentNumber",
                 "Number,Name,Gender,Phone,WeChat,Dormitory,Score\n" + kLiRow,
                 {kLi},
                 {}},
        ReadCase{"TheFirstOfTwoLikeColumnsCounts",
                 "StuNo,Name,Gender,Phone,WeChat,Dormitory,Score,No\n"
                 "S001,Li,M,13800138001,wx_li,D1-101,90,S999\n",
                 {kLi},
                 {}},
        ReadCase{"MissingColumn",
                 "StuNo,Name,Gender,Phone,WeChat,Dormitory\n" + kLiRow,
                 {},
                 {},
                 "Score"},
        ReadCase{"EmptyFile", "", {}, {}, "StuNo"},
        ReadCase{"OnlyAByteOrderMark", kMark, {}, {}, "StuNo"},
        ReadCase{"HeaderWithoutALineEnd",
                 kMark + "StuNo,Name,Gender,Phone,WeChat,Dormitory,Score",
                 {},
                 {}},
        ReadCase{"EmptyRowsAreSkipped",
                 "\n,,,\n" + kHeader + "\n" + kLiRow + ",,,,,,\n\r\n" + kWangRow + "\n",
                 {kLi, kWang},
                 {}},
        ReadCase{"ShortRowStops",
                 kHeader + kLiRow + "S2,B,M,1,w\n" + kWangRow,
                 {kLi},
                 {"line 3: the row has 5 fields; the students before it were read"}},
        ReadCase{"LongRowStopsUnlessItsExtraValuesAreEmpty",
                 kHeader + "S001,Li,M,13800138001,wx_li,D1-101,90,,\nS2,Li, Ming,M,1,w,d,80\n",
                 {kLi},
                 {"line 3: the row has 8 fields, more than the header's 7; the students before it "
                  "were read"}},
        ReadCase{"BadScoreStops",
                 kHeader + kLiRow + "S2,B,M,1,w,d,abc\n" + kWangRow,
                 {kLi},
                 {"line 3: the score \"abc\" is not a number; the students before it were read"}},
        ReadCase{"PartNumberScoreStops",
                 kHeader + "S1,A,M,1,w,d,90abc\n",
                 {},
                 {"line 2: the score \"90abc\" is not a number; the students before it were read"}},
        ReadCase{"EmptyScoreStops",
                 kHeader + "S2,B,M,1,w,d,\n",
                 {},
                 {"line 2: the score \"\" is not a number; the students before it were read"}},
        ReadCase{"ScoreForms",
                 kHeader + "S1,A,M,1,w,d, 1e+06 \nS2,B,F,2,w,d,-5\nS3,C,M,3,w,d,+.5\n",
                 {Student("S1", "A", 'M', "1", "w", "d", 1e6),
                  Student("S2", "B", 'F', "2", "w", "d", -5),
                  Student("S3", "C", 'M', "3", "w", "d", 0.5)},
                 {}},
        ReadCase{"OutOfRangeScoreStops",
                 kHeader + "S1,A,M,1,w,d,1e999\n",
                 {},
                 {"line 2: the score \"1e999\" is not a number; the students before it were read"}},
        ReadCase{
            "GenderWords",
            kHeader + "S1,A,male,1,w,d,1\nS2,B, FEMALE ,1,w,d,1\nS3,C,m,1,w,d,1\nS4,D,f,1,w,d,1\n"
                      "S5,E,x,1,w,d,1\nS6,F,,1,w,d,1\nS7,G,Mister,1,w,d,1\n"
                      "S8,H,\xE7\x94\xB7,1,w,d,1\nS9,I, \xE5\xA5\xB3 ,1,w,d,1\n"
                      "S10,J,\xC4\xD0,1,w,d,1\nS11,K,\xC5\xAE,1,w,d,1\n",
            {Student("S1", "A", 'M', "1", "w", "d", 1), Student("S2", "B", 'F', "1", "w", "d", 1),
             Student("S3", "C", 'm', "1", "w", "d", 1), Student("S4", "D", 'f', "1", "w", "d", 1),
             Student("S5", "E", 'x', "1", "w", "d", 1), Student("S6", "F", ' ', "1", "w", "d", 1),
             Student("S7", "G", 'M', "1", "w", "d", 1), Student("S8", "H", 'M', "1", "w", "d", 1),
             Student("S9", "I", 'F', "1", "w", "d", 1), Student("S10", "J", 'M', "1", "w", "d", 1),
             Student("S11", "K", 'F', "1", "w", "d", 1)},
            {}},
        // Its first byte would be part of a character, which no file could
        // carry on.
        ReadCase{"OtherGenderBeyondAsciiStops",
                 kHeader + kLiRow + "S2,B,\xE6\x9C\xAA\xE7\x9F\xA5,1,w,d,1\n",
                 {kLi},
                 {"line 3: the gender \"\xE6\x9C\xAA\xE7\x9F\xA5\" is not a single letter; the "
                  "students before it were read"}},
        ReadCase{"ChineseNamesInUtf8AndGbk",
                 kHeader + kWangRow + "S3," + kZhangGbk + ",F,3,w,d,70\n",
                 {kWang, Student("S3", kZhangGbk, 'F', "3", "w", "d", 70)},
                 {}},
        ReadCase{"UnclosedQuoteStops",
                 kHeader + kLiRow + "S2,\"B,M,1,w,d,80\n",
                 {kLi},
                 {"line 3: the file ends inside a quoted value; that row was not read"}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// A class list of n rows whose values hold quoted line ends, quotes and
// commas, with columns beside the seven, where every few rows a value
// spans lines and the genders' words come late; then last.
std::string ClassList(std::size_t n, const std::string& last) {
  std::string text = kMark + "Notes,StuNo,Name,Gender,Phone,WeChat,Dormitory,Score,Club\r\n";
  for (std::size_t i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    const char* gender = i < n / 2 ? "m" : i % 3 == 0 ? "Male" : i % 3 == 1 ? "female" : "F";
    std::string notes = i % 4 == 0   ? "\"line\nbreak " + k + "\""
                        : i % 4 == 1 ? "\"\r\n\"\"q\"\"\n,\r\n\""
                        : i % 4 == 2 ? "plain" + k
                                     : "";
    text += notes + ",S" + k + ",\"Name\n" + k + "\"," + gender + "," + k + ",wx" + k +
            ",\"D\r\n1\"," + std::to_string(i % 100) + (i % 5 == 0 ? ",\"a,\nb\"" : ",c" + k) +
            (i % 2 ? "\r\n" : "\n");
  }
  return text + last;
}

// A file read in parts gives what one reader gives, whatever the cuts: the
// students, their other values, the genders' words, the warnings with their
// lines, and a stop in a later part; a cut inside a quoted value is read
// again by the reader before.
TEST(CsvInPartsTest, ReadsWhatOneReaderReads) {
  ScratchFolder folder;
  const std::string endings[] = {"", "S9,B,M,1,w,\"d\n\",abc\nS10,C,M,1,w,d,1\n",
                                 "S9,\"B,M,1,w,d,80\n", "S9,B,M,1,w\r\n"};
  for (const std::string& last : endings) {
    const std::string text = ClassList(3000, last);
    WriteFile("class.csv", text);
    std::vector<std::string> warnings;
    const Roster whole = ReadCsv(text, &warnings);
    for (std::uintmax_t partBytes : {std::uintmax_t{1}, std::uintmax_t{7000}, kLoadPartBytes}) {
      SCOPED_TRACE("parts of " + std::to_string(partBytes) + " bytes, ending " + last);
      std::optional<LoadedCsv> loaded = ReadCsvFile("class.csv", CsvPart::Whole, 0, partBytes);
      ASSERT_TRUE(loaded.has_value());
      const Roster& read = loaded->students;
      ASSERT_TRUE(read.ToStudents() == whole.ToStudents()) << read.size() << " students read";
      EXPECT_EQ(loaded->warnings, warnings);
      ASSERT_NE(read.shape(), nullptr);
      EXPECT_EQ(read.shape()->male, whole.shape()->male);
      EXPECT_EQ(read.shape()->female, whole.shape()->female);
      EXPECT_EQ(read.shape()->header, whole.shape()->header);
      for (std::size_t i = 0; i < read.size(); ++i) {
        for (std::size_t k = 0; k < 2; ++k) {
          ASSERT_EQ(read.Other(i, k).text, whole.Other(i, k).text) << "student " << i;
        }
      }
    }
  }
}

#ifndef _WIN32

// A file with a byte order mark, read in parts in a GBK session: each part
// converts its values, and the warning of characters that GBK lacks comes
// once, at the first row that holds one, wherever the parts begin.
TEST(CsvInPartsTest, AGbkSessionIsWarnedOnceOfCharactersItLacks) {
  ScratchFolder folder;
  const std::string kim = "\xEA\xB9\x80";  // a Korean letter, which GBK lacks
  std::string text = kMark + kHeader;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = i == 1500 || i == 1700 ? "Li" + kim : i % 7 ? kWangUtf8 : "Li";
    text += "S" + std::to_string(i) + "," + name + ",M,1,w,d,1\n";
  }
  WriteFile("class.csv", text);
  std::optional<LoadedCsv> whole, inParts;
  {
    GbkSession gbk;
    whole = ReadCsvFile("class.csv", CsvPart::Whole, UINTMAX_MAX);
    inParts = ReadCsvFile("class.csv", CsvPart::Whole, 0, 1);
  }
  ASSERT_TRUE(whole.has_value() && inParts.has_value());
  EXPECT_EQ(whole->students[1].getName(), "\xCD\xF5\xD0\xA1");  // in GBK
  EXPECT_EQ(whole->warnings,
            std::vector<std::string>{"line 1502: some characters cannot be shown in GBK; they "
                                     "are kept as they were and saved back so"});
  EXPECT_TRUE(inParts->students.ToStudents() == whole->students.ToStudents());
  EXPECT_EQ(inParts->warnings, whole->warnings);
}

// Ctrl-C during a CSV load in parts stops the later parts as well as the
// first: none is read on to its end.
TEST(CsvInPartsTest, CtrlCStopsEveryPart) {
  SignalsInstalled signals;
  ScratchFolder folder;
  constexpr std::uintmax_t kPart = 8 << 20;
  const std::string text = ClassList(3 * kPart / 64, "");  // three parts of 8 MB or more
  ASSERT_GE(text.size(), 3 * kPart);
  WriteFile("class.csv", text);
  static std::thread::id mainThread;
  static std::atomic<bool> interrupted;
  static std::atomic<std::uint64_t> laterBytes;
  static std::atomic<int> laterReads;
  mainThread = std::this_thread::get_id();
  interrupted = false;
  laterBytes = laterReads = 0;
  const LoadSystemCalls saved = loadSystemCalls();
  loadSystemCalls().readAt = [](int descriptor, void* data, std::size_t size,
                                std::uint64_t offset) {
    // The parts read a megabyte at a time (the header, the cuts and the
    // count of quotes before them read less).
    const bool block = size == std::size_t{1} << 20;
    const bool later = block && std::this_thread::get_id() != mainThread;
    if (block && !later) {
      // The first megabyte of the first part.
      if (!interrupted.exchange(true)) std::raise(SIGINT);
    } else if (later && ++laterReads > 2) {
      // The later parts' third megabytes come after the Ctrl-C.
      for (int wait = 0; wait < 1000 && !interrupted; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    const long got = platform::ReadAt(descriptor, data, size, offset);
    if (later && got > 0) laterBytes += std::uint64_t(got);
    return got;
  };
  EXPECT_THROW(ReadCsvFile("class.csv", CsvPart::Whole, 0, kPart), Interrupted);
  loadSystemCalls() = saved;
  EXPECT_TRUE(interrupted);
  EXPECT_LT(laterBytes, kPart) << laterReads << " reads of the later parts";
}

#endif

// Shows when the writer quotes: for a comma, a quote, a line break, or a blank or tab at the end
// of a value. The semicolon in "d;e" needs none. A gender of ' ' becomes an empty field, and
// scores keep six significant digits, so 83.333333 is written as 83.3333 and 1e6 as 1e+06.
TEST(CsvWriterTest, WritesTheLayoutExactly) {
  std::string text;
  AppendCsvHeader(text);
  AppendCsvRecord(text, kLi);
  AppendCsvRecord(text, Student("S2", "Li, Ming", ' ', "", "say \"hi\"", " D1 ", 1e6));
  AppendCsvRecord(text, Student("S3", kWangUtf8, 'F', "a\nb", "\t", "d;e", 83.333333));
  // The start of the file depends on the platform, so it is taken from kCsvStart and not spelled
  // out. Rows end in CR LF, while the line break inside the quoted "a\nb" stays a single LF.
  EXPECT_EQ(text, std::string(platform::kCsvStart) + CrLf(kHeader + kLiRow) +
                      "S2,\"Li, Ming\",,,\"say \"\"hi\"\"\",\" D1 \",1e+06\r\n"
                      "S3," +
                      kWangUtf8 + ",F,\"a\nb\",\"\t\",d;e,83.3333\r\n");
}

// Saving a roster as CSV and loading it again gives back every value that
// the roster file cannot hold: blanks, commas, quotes, empty values; and
// lower-case gender letters, which count neither as male nor as female.
TEST(CsvRoundTripTest, RosterToCsvToRoster) {
  // Each value here can survive the trip. A line break could not, as the reader turns it into a
  // blank, nor could a score with more than six significant digits. The student with empty texts
  // still gives the row ",,x,,,,0", which has values in it and so is not skipped as an empty row.
  const std::vector<Student> roster = {
      kLi,
      kWang,
      Student("S3", " Li, \"Ming\" ", 'F', "", "w x", "\t", 83.3333),
      Student("S4", kZhangGbk, ' ', "1;2", "2", "3", -5),
      Student("", "", 'x', "", "", "", 0),
      Student("S6", "m", 'm', "1", "2", "3", 4),
      Student("S7", "f", 'f', "1", "2", "3", 4)};
  std::string text;
  AppendCsvHeader(text);
  for (const Student& stu : roster) AppendCsvRecord(text, stu);
  std::vector<std::string> warnings;
  // Comparing whole students also checks that none was dropped. The warnings must be looked at
  // after this call, which fills them.
  EXPECT_EQ(ReadCsv(text, &warnings).ToStudents(), roster);
  EXPECT_TRUE(warnings.empty());
}

// Reads a CSV text and writes its students again in the program's layout. No list for warnings is
// passed, so a row that stops the reader shows only as missing rows in the result. The roster that
// ReadCsv returns is itself the range of the loop and lives until the loop ends, so the views into
// it stay valid.
std::string Rewritten(const std::string& csv) {
  std::string out;
  AppendCsvHeader(out);
  for (const StudentView& stu : ReadCsv(csv)) AppendCsvRecord(out, stu);
  return out;
}

// A spreadsheet's file comes out in the program's own form, which is then
// kept as it is.
TEST(CsvRoundTripTest, CsvToRosterToCsv) {
  // Differs from the program's layout in separator, column order, decimal mark, the word for the
  // gender and an extra column. The name "Li; Ming" is quoted here because the semicolon separates
  // the values.
  const std::string spreadsheet =
      kMark + CrLf(
                  "Name;StuNo;Score;Gender;Phone;WeChat;Dormitory;Notes\n"
                  "\"Li; Ming\";S1;85,5;Male;138;wx;D1;\n" +
                  kWangUtf8 + ";S2;90;F;\"\";\"w,x\";\" D2\";late\n");
  // With commas as separators, "Li; Ming" loses its quotes while "w,x" keeps them. The score 85,5
  // becomes 85.5, Male becomes M, and the Notes column is gone.
  const std::string own = std::string(platform::kCsvStart) + CrLf(kHeader) +
                          "S1,Li; Ming,M,138,wx,D1,85.5\r\n"
                          "S2," +
                          kWangUtf8 + ",F,,\"w,x\",\" D2\",90\r\n";
  EXPECT_EQ(Rewritten(spreadsheet), own);
  // Writing the program's own form again must change no byte, so repeated loading and saving does
  // not alter a file.
  EXPECT_EQ(Rewritten(own), own);
}

// Only the end of the name counts, and none of these files is made. The dot is needed, so "csv"
// and "a_csv" fail, while ".csv" with nothing before it passes.
TEST(CsvFileTest, NamesEndingInCsvInAnyCase) {
  for (const char* name : {"a.csv", "A.CSV", "x.Csv", ".csv", "dir.txt/a.csv"}) {
    EXPECT_TRUE(IsCsvName(name)) << name;
  }
  for (const char* name : {"a.txt", "csv", "a.csv.txt", "a_csv", "a.csvx", "stu.txt"}) {
    EXPECT_FALSE(IsCsvName(name)) << name;
  }
}

const std::string kNoScore = "\n\tFile nocol.csv has no column Score; nothing was loaded.\n";

// Files for the load dialogues: a spreadsheet's class list, one without a
// score column, and one with a bad score.
void WriteCsvFiles() {
  // The names are relative, so a test makes its ScratchFolder before it calls this. The upper-case
  // ending also checks that the dialogue picks the format whatever the case.
  WriteFile("Class.CSV", kMark + CrLf(kHeader + kLiRow + kWangRow));
  WriteFile("nocol.csv", "StuNo,Name,Gender,Phone,WeChat,Dormitory\n" + kLiRow);
  WriteFile("bad.csv", kHeader + kLiRow + "S2,B,M,1,w,d,x\n");
}

// The expected text is only what follows the notice and the first prompt, which the test adds
// itself.
struct LoadCase {
  const char* name;
  std::string input;
  std::string expected;
  std::vector<Student> roster;  // afterwards
};

void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.name;
}

class CsvLoadDialogue : public ::testing::TestWithParam<LoadCase> {};

// The student in the roster before each load. He must be gone after a load that succeeds, which
// shows that loading replaces the roster and does not add to it, and he must still be there after
// one that fails.
const Student kZed("S9", "Zed", 'M', "1", "w", "d", 1);

TEST_P(CsvLoadDialogue, Answers) {
  ScratchFolder folder;
  WriteCsvFiles();
  const LoadCase& c = GetParam();
  Outcome outcome = RunCommand([](Session& s) { LoadData(s); }, {kZed}, c.input);
  EXPECT_EQ(outcome.output, kNotice + kLoadPrompt + c.expected);
  EXPECT_EQ(outcome.roster, c.roster);
}

// A file that is missing or lacks a column leads back to the prompt, so those cases need a second
// answer; 000 gives up and leaves kZed in place. A faulty row does not ask again: bad.csv counts
// as loaded with the one student before the fault. The reader's warning is broken after its
// semicolon to fit the dialogue's indented lines.
INSTANTIATE_TEST_SUITE_P(
    Load, CsvLoadDialogue,
    ::testing::Values(
        LoadCase{"TheNameChoosesCsv", "Class.CSV\n", Loaded("Class.CSV", 2), {kLi, kWang}},
        LoadCase{"AMissingColumnAsksAgain", "nocol.csv\n000\n", kNoScore + kLoadPrompt, {kZed}},
        LoadCase{"AnotherNameAfterAMissingColumn",
                 "nocol.csv\nClass.CSV\n",
                 kNoScore + kLoadPrompt + Loaded("Class.CSV", 2),
                 {kLi, kWang}},
        LoadCase{"AMissingFile",
                 "none.csv\n000\n",
                 "\n\tFile none.csv opened failed.\n" + kLoadPrompt,
                 {kZed}},
        LoadCase{"WarningsComeBeforeTheCount",
                 "bad.csv\n",
                 "\n\tFile bad.csv opened success.\n"
                 "\n\tWarning: line 3: the score \"x\" is not a number;"
                 "\n\tthe students before it were read.\n\n\tThere are 1 students imported.\n",
                 {kLi}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// The roster is empty, so the chosen command first reports that and asks for a file, then goes on
// to list the loaded students without being chosen again. The test searches for this stretch of
// text because the menu prints more around it.
TEST(CsvDialogueTest, ACommandOnAnEmptyRosterLoadsCsv) {
  ScratchFolder folder;
  WriteCsvFiles();
  Outcome outcome = RunMenu({}, "2\nClass.CSV\n\n18\n");
  EXPECT_NE(outcome.output.find(kNoData + kLoadPrompt + Loaded("Class.CSV", 2) + kTitle + Row(kLi) +
                                Row(kWang) + kPause),
            std::string::npos);
}

// The start-up load writes nothing on standard output; a file without a
// column leaves the roster as it was and says so on standard error.
TEST(CsvDialogueTest, StartUpLoad) {
  ScratchFolder folder;
  WriteCsvFiles();
  StreamSession streams;
  Session& session = streams.session;
  std::ostringstream &out = streams.out, &errors = streams.errors;
  session.roster = Roster({kZed});
  EXPECT_FALSE(LoadDefaultData(session, "nocol.csv"));
  EXPECT_EQ(session.roster.ToStudents(), std::vector<Student>{kZed});
  EXPECT_TRUE(LoadDefaultData(session, "Class.CSV"));
  EXPECT_EQ(session.roster.ToStudents(), (std::vector<Student>{kLi, kWang}));
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(errors.str(),
            "Warning: nocol.csv: the file has no column Score; nothing was loaded.\n");
  EXPECT_EQ(MissingColumn("nocol.csv"), "Score");
  EXPECT_EQ(MissingColumn("Class.CSV"), std::nullopt);
  EXPECT_EQ(MissingColumn("none.csv"), std::nullopt);
}

// The blank inside the name is fine in CSV but not in a roster file. The save tests put him after
// kLi, who can be saved either way, so the refusal has to come from the second student.
const Student kLiMing("S7", "Li Ming", 'M', "", "w", "d", 1);

TEST(CsvDialogueTest, SaveWritesCsvByTheName) {
  ScratchFolder folder;
  Outcome outcome = RunCommand([](Session& s) { SaveDataToFile(s); }, {kLi, kLiMing}, "out.csv\n");
  EXPECT_EQ(outcome.output, kNotice + kSavePrompt + Saved(2, "out.csv"));
  EXPECT_EQ(ReadFile("out.csv"),
            std::string(platform::kCsvStart) + CrLf(kHeader + kLiRow) + "S7,Li Ming,M,,w,d,1\r\n");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"out.csv"});
}

// Values that a roster file cannot hold are refused once the name is known
// to be a roster file's, before any file is made; a CSV name then saves.
TEST(CsvDialogueTest, BlanksRefuseARosterFileAndAskAgain) {
  ScratchFolder folder;
  Outcome outcome =
      RunCommand([](Session& s) { SaveDataToFile(s); }, {kLi, kLiMing}, "out.txt\n\nClass.CSV\n");
  const std::string refusal =
      "\n\tStudent No. S7 has a value with blanks"
      "\n\tthat a roster file cannot hold; nothing was saved."
      "\n\tSave to a name ending in .csv to keep such values.\n" +
      kSavePrompt;
  EXPECT_EQ(outcome.output, kNotice + kSavePrompt + refusal + refusal + Saved(2, "Class.CSV"));
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Class.CSV"});
  std::vector<std::string> warnings;
  EXPECT_EQ(ReadCsv(ReadFile("Class.CSV"), &warnings).ToStudents(),
            (std::vector<Student>{kLi, kLiMing}));
}

}  // namespace
