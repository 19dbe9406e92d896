// Roster files: the reader over many layouts, the exact bytes the writer
// produces, the load and save dialogues, and saves that must never lose the
// old file.
#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "app/session.h"
#include "commands/load_save.h"
#include "core/interrupt.h"
#include "core/roster.h"
#include "dialogue.h"
#include "files/save_file.h"
#include "formats/input_file.h"
#include "formats/roster_format.h"
#include "platform/files.h"
#include "terminal/console.h"

namespace fs = std::filesystem;

namespace {

using namespace std::string_literals;

// The writer test compares AppendRosterHeader with these exact bytes, so a changed blank or tab
// here fails it. The reader skips the first line whatever it holds.
const char* kHeader = " StuNo. \t   Name     \tGender \t     Phone\t  WeChat\t  Dormitory\tScore\n";

const Student kLi("S001", "Li", 'M', "13800138001", "wx_li", "D1-101", 90);
// The name is two Chinese characters in UTF-8, six bytes in all, so this student shows whether
// padding counts columns or bytes.
const Student kWang("S002", "\xE7\x8E\x8B\xE5\xB0\x8F", 'F', "13800138002", "wx_wang", "D2-202",
                    85.5);

// One input for the reader: the bytes of a file, the students that must come out in order, and the
// exact warnings. An empty warnings list means that none may be given.
struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<Student> students;
  std::vector<std::string> warnings;
};

// GoogleTest finds this overload by its name and prints the case's name in messages instead of a
// dump of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class ReaderCase : public ::testing::TestWithParam<ReadCase> {};

// Reads the same bytes by several routes: whole, in small pieces, and from a file cut into parts.
// Each route must give the same students and the same warnings, line numbers included.
TEST_P(ReaderCase, ReadsTheStudents) {
  const ReadCase& c = GetParam();
  std::vector<std::string> warnings;
  EXPECT_EQ(ReadRoster(c.bytes, &warnings).ToStudents(), c.students);
  EXPECT_EQ(warnings, c.warnings);

  // Pieces of every size give the same result: a field may be cut anywhere.
  for (std::size_t piece : {1u, 2u, 3u, 7u}) {
    Roster students;
    RosterReader reader(students);
    // For the empty file this loop never runs and Finish alone must cope. The last substr may be
    // shorter than the piece.
    for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
      reader.Feed(std::string_view(c.bytes).substr(at, piece));
    }
    // A score at the very end of the text has no blank after it to show that it is complete, and a
    // record may be cut short there. Both are settled only by Finish, so the checks come after it.
    reader.Finish();
    EXPECT_EQ(students.ToStudents(), c.students) << "pieces of " << piece;
    EXPECT_EQ(reader.warnings(), c.warnings) << "pieces of " << piece;
  }

  // A large file is read in parts at once, cut at line ends: here every
  // file is, in two parts (each of at least the parts' least size)...
  ScratchFolder folder;
  WriteFile("roster.txt", c.bytes);
  // The second argument is the file size from which reading in parts begins; 0 brings even the
  // smallest case there.
  std::optional<LoadedRoster> inTwo = ReadRosterFile("roster.txt", 0);
  ASSERT_TRUE(inTwo.has_value());
  EXPECT_EQ(inTwo->students.ToStudents(), c.students) << "in two parts";
  EXPECT_EQ(inTwo->warnings, c.warnings) << "in two parts";
  // ...and in as many parts as the work pool runs at once, cut at every
  // line end the pool can use.
  std::optional<LoadedRoster> inParts = ReadRosterFile("roster.txt", 0, 1);
  ASSERT_TRUE(inParts.has_value());
  EXPECT_EQ(inParts->students.ToStudents(), c.students) << "in parts";
  EXPECT_EQ(inParts->warnings, c.warnings) << "in parts";
}

// Six records of kLi and a last one as given, one per line.
std::string SixAndThen(const std::string& last) {
  std::string text = "h\n";
  for (int i = 0; i < 6; ++i) text += "S001 Li M 13800138001 wx_li D1-101 90\n";
  return text + last;
}

// The tidy layout, used both as input and as the writer's expected output. Fields are padded on
// the left to 8, 12, 2, 11, 8 and 10 columns with a tab between them, and the score has no
// padding. The Chinese name gets 8 blanks: its two characters count as 4 columns, not as 6 bytes.
const std::string kTidy =
    std::string(kHeader) +
    "    S001\t          Li\t M\t13800138001\t   wx_li\t    D1-101\t90\n"
    "    S002\t        \xE7\x8E\x8B\xE5\xB0\x8F\t F\t13800138002\t wx_wang\t    "
    "D2-202\t85.5\n";

INSTANTIATE_TEST_SUITE_P(
    Layouts, ReaderCase,
    ::testing::Values(
        ReadCase{"Tidy", kTidy, {kLi, kWang}, {}},
        ReadCase{"BlankLinesAndExtraSpaces",
                 "header\n\n  S001   Li M\t\t13800138001 wx_li D1-101    90  \n\n\n"
                 "S002 \xE7\x8E\x8B\xE5\xB0\x8F F 13800138002 wx_wang D2-202 85.5\n\n",
                 {kLi, kWang},
                 {}},
        ReadCase{"OneFieldPerLine", "h\nS001\nLi\nM\n13800138001\nwx_li\nD1-101\n90\n", {kLi}, {}},
        ReadCase{
            "NoLineEndAfterTheLastScore", "h\nS001 Li M 13800138001 wx_li D1-101 90", {kLi}, {}},
        ReadCase{"CrLfLineEnds", "h\r\nS001 Li M 13800138001 wx_li D1-101 90\r\n", {kLi}, {}},
        ReadCase{"HeaderOnly", kHeader, {}, {}}, ReadCase{"Empty", "", {}, {}},
        ReadCase{"NoLineEndAtAll", "S001 Li M 13800138001 wx_li D1-101 90", {}, {}},
        ReadCase{"NoHeaderLosesTheFirstRecord",
                 "S001 Li M 13800138001 wx_li D1-101 90\n"
                 "S002 \xE7\x8E\x8B\xE5\xB0\x8F F 13800138002 wx_wang D2-202 85.5\n",
                 {kWang},
                 {}},
        ReadCase{"LongFirstLineIsSkipped",
                 std::string(5000, 'h') + "\nS001 Li M 13800138001 wx_li D1-101 90\n",
                 {kLi},
                 {}},
        ReadCase{"AnyGenderAndNegativeScoresAreKept",
                 "h\nS9 Zed m 1 w d -5\n",
                 {Student("S9", "Zed", 'm', "1", "w", "d", -5)},
                 {}},
        ReadCase{"LongGenderWordSpillsIntoThePhone",
                 "h\nS1 Li Male 1 w 90\n",
                 {Student("S1", "Li", 'M', "ale", "1", "w", 90)},
                 {}},
        ReadCase{
            "ChineseGendersInUtf8AndGbk",
            "h\nS1 A \xE7\x94\xB7 1 w d 1\nS2 B \xE5\xA5\xB3 2 w d 2\n"
            "S3 C \xC4\xD0 3 w d 3\nS4 D \xC5\xAE 4 w d 4\n",
            {Student("S1", "A", 'M', "1", "w", "d", 1), Student("S2", "B", 'F', "2", "w", "d", 2),
             Student("S3", "C", 'M', "3", "w", "d", 3), Student("S4", "D", 'F', "4", "w", "d", 4)},
            {}},
        // Keeping the first byte of another character would store part of it
        // and shift the rest of the record into the wrong fields.
        ReadCase{"OtherGenderBeyondAsciiStopsReading",
                 "h\nS1 A M 1 w d 1\nS2 B \xE6\x9C\xAA 2 w d 2\nS3 C F 3 w d 3\n",
                 {Student("S1", "A", 'M', "1", "w", "d", 1)},
                 {"line 3: the gender \"\xE6\x9C\xAA\" is not a single letter; the students "
                  "before it were read"}},
        ReadCase{"BadScoreStopsReading",
                 "h\nS001 Li M 13800138001 wx_li D1-101 90\nS2 Bo M 1 w d abc\n"
                 "S003 Ok F 1 w d 70\n",
                 {kLi},
                 {"line 3: the score \"abc\" is not a number; the students before it were read"}},
        ReadCase{"InfinityIsNoScore",
                 "h\nS2 Bo M 1 w d inf\n",
                 {},
                 {"line 2: the score \"inf\" is not a number; the students before it were read"}},
        ReadCase{"OutOfRangeScoreStopsReading",
                 "h\nS2 Bo M 1 w d 1e999\n",
                 {},
                 {"line 2: the score \"1e999\" is not a number; the students before it were read"}},
        ReadCase{"PartialLastRecordIsDropped",
                 "h\nS001 Li M 13800138001 wx_li D1-101 90\nS2 Bo\n",
                 {kLi},
                 {"line 3: the file ends inside a record; that record was not read"}},
        ReadCase{"TextAfterAScoreBeginsTheNextRecord",
                 "h\nS1 A M 1 w d 90S2 B F 2 w d 80\n",
                 {Student("S1", "A", 'M', "1", "w", "d", 90),
                  Student("S2", "B", 'F', "2", "w", "d", 80)},
                 {}},
        ReadCase{"BadScoreInTheSecondHalf",
                 SixAndThen("S2 Bo M 1 w d x\n"),
                 std::vector<Student>(6, kLi),
                 {"line 8: the score \"x\" is not a number; the students before it were read"}},
        ReadCase{"PartialRecordInTheSecondHalf",
                 SixAndThen("S2\nBo\n"),
                 std::vector<Student>(6, kLi),
                 {"line 8: the file ends inside a record; that record was not read"}},
        ReadCase{"OneFieldPerLineCutBetweenRecords",
                 "h\nS001\nLi\nM\n13800138001\nwx_li\nD1-101\n90\nS001\nLi\nM\n13800138001\n"
                 "wx_li\nD1-101\n90\n",
                 {kLi, kLi},
                 {}},
        ReadCase{"TinyAndHugeScores",
                 "h\nS1 A M 1 w d 1e308\nS2 B F 2 w d 1e-320\n",
                 {Student("S1", "A", 'M', "1", "w", "d", 1e308),
                  Student("S2", "B", 'F', "2", "w", "d", 1e-320)},
                 {}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// A roster text as the writer puts it in a file on this system.
std::string AsWritten(std::string text) {
  std::string written;
  for (char c : text) {
    if (c == '\n') {
      // Only the line ends differ between systems, and the files are compared byte for byte, so
      // expected texts go through here first.
      written += kRosterLineEnd;
    } else {
      written += c;
    }
  }
  return written;
}

// Scores written with digits and a point are read to the same double as the
// standard conversion gives, however many digits they have.
TEST(RosterReaderTest, PlainScoresReadExactly) {
  std::string text = "header\n";
  std::vector<std::string> scores;
  // A fixed seed makes every run test the same scores. It must not be zero, because the shifts and
  // exclusive-ors below would then give zero for ever.
  unsigned long long state = 88172645463325252ULL;
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    // The remainder keeps at most 17 digits.
    std::string digits = std::to_string(state % 100000000000000000ULL);
    // The place runs from 0 to one past the end of the digits. For "1234" a 0 gives ".1234", a 4
    // gives "1234." and a 5 leaves the number without a point.
    std::size_t point = state % (digits.size() + 2);
    if (point <= digits.size()) digits.insert(point, ".");
    if (digits == ".") digits = "0";
    scores.push_back(digits);
    text += "S" + std::to_string(i) + " n M p w d " + digits + "\n";
  }
  const Roster read = ReadRoster(text);
  // Stops the test on a wrong count, since the loop below indexes the roster by the scores'
  // positions.
  ASSERT_EQ(read.size(), scores.size());
  for (std::size_t i = 0; i < scores.size(); ++i) {
    double expected = 0;
    std::from_chars(scores[i].data(), scores[i].data() + scores[i].size(), expected);
    EXPECT_EQ(read[i].getScore(), expected) << scores[i];
  }
}

// A roster file of count students named name, one per line.
std::string RosterOf(const std::string& name, int count) {
  std::string bytes = kHeader;
  for (int i = 0; i < count; ++i) {
    bytes += "S" + std::to_string(i) + " " + name + " M 13800138001 wx_li D1-101 90\n";
  }
  return bytes;
}

// Within its life, each read of a load goes through readAt.
class ReadsWatched {
 public:
  explicit ReadsWatched(decltype(LoadSystemCalls::readAt) readAt) : saved_(loadSystemCalls()) {
    loadSystemCalls().readAt = readAt;
  }
  ~ReadsWatched() { loadSystemCalls() = saved_; }

 private:
  LoadSystemCalls saved_;
};

// Every part of a file read in parts comes from the file that was opened,
// though another takes its name between the reads (as a save elsewhere
// does).
TEST(ReadInPartsTest, EveryPartComesFromTheFileOpened) {
  ScratchFolder folder;
  // The old and new files have the same length and layout and differ only in the names. A part
  // read from the wrong file would therefore cause no warning; only comparing the students shows
  // it.
  const std::string old = RosterOf("Old", 2000);
  WriteFile("roster.txt", old);
  WriteFile("new.txt", RosterOf("New", 2000));
  static std::atomic<bool> replaced;  // the parts read at once
  // Statics keep their value between runs in one process, so the flag is reset for a repeated
  // test.
  replaced = false;
  ReadsWatched watched([](int descriptor, void* data, std::size_t size, std::uint64_t offset) {
    // The exchange returns the value before it, so exactly one read does the renaming, whichever
    // thread comes first. It happens before that read fetches its bytes.
    if (!replaced.exchange(true)) {
      std::error_code error;  // Windows renames no file over an open one
      fs::rename("new.txt", "roster.txt", error);
    }
    return platform::ReadAt(descriptor, data, size, offset);
  });
  std::optional<LoadedRoster> loaded = ReadRosterFile("roster.txt", 0);
  ASSERT_TRUE(loaded.has_value());
  // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of students.
  EXPECT_TRUE(loaded->students.ToStudents() == ReadRoster(old).ToStudents());
  EXPECT_EQ(loaded->warnings, std::vector<std::string>{});
}

// A size beyond what memory could ever hold (a sparse file's) stops no load:
// the roster grows as it reads instead of making room at once.
TEST(ReadInPartsTest, AnImpossibleSizeIsReadAsAnyOther) {
  ScratchFolder folder;
  WriteFile("roster.txt", RosterOf("Li", 100));
  std::optional<InputFile> file = InputFile::Open("roster.txt");
  ASSERT_TRUE(file.has_value());
  Roster students;
  RosterReader reader(students);
  // Stands for a load that has been told of a size near the largest number there is, while the
  // file really holds 100 short records. Reserving room in proportion to that size would fail or
  // overflow.
  RosterGrowth growth(students, UINTMAX_MAX - 1, UINTMAX_MAX);
  FeedInBlocks(*file, 0, UINTMAX_MAX, [&](std::string_view bytes) {
    // The count is taken before Feed adds students, so that Grew learns both how many there were
    // and how many bytes brought the new ones.
    const std::size_t before = students.size();
    reader.Feed(bytes);
    growth.Grew(before, bytes.size());
    return true;
  });
  reader.Finish();
  EXPECT_EQ(students.size(), 100u);
}

#ifndef _WIN32

// Ctrl-C during a load in parts stops the later part as well as the first:
// it is not read on to its end.
TEST(ReadInPartsTest, CtrlCStopsEveryPart) {
  // Must come before the signal is raised: with no handler, SIGINT ends the whole test program.
  SignalsInstalled signals;
  ScratchFolder folder;
  WriteFile("roster.txt", RosterOf("Li", 200000));  // the second part: 5 MB
  static std::thread::id mainThread;
  // A plain int is enough, because only the main thread touches it; the counters and flags shared
  // between threads are atomic.
  static int mainReads;
  static std::atomic<bool> interrupted, secondPartEnded;
  static std::atomic<int> secondReads;
  mainThread = std::this_thread::get_id();
  mainReads = secondReads = 0;
  interrupted = secondPartEnded = false;
  ReadsWatched watched([](int descriptor, void* data, std::size_t size, std::uint64_t offset) {
    if (std::this_thread::get_id() == mainThread) {
      if (++mainReads == 2) {  // the first megabyte (after a look at the middle)
        // The signal is raised before the flag is set. A handler runs before raise returns, so a
        // thread that sees the flag knows that the Ctrl-C has already been noted.
        std::raise(SIGINT);
        interrupted = true;
      }
    } else if (++secondReads == 2) {
      // The second part's second megabyte comes after the Ctrl-C.
      for (int wait = 0; wait < 1000 && !interrupted; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    const long got = platform::ReadAt(descriptor, data, size, offset);
    // A read of 0 bytes is the end of the file. If another thread gets there, its part was read to
    // the end in spite of the Ctrl-C.
    if (got == 0 && std::this_thread::get_id() != mainThread) secondPartEnded = true;
    return got;
  });
  EXPECT_THROW(ReadRosterFile("roster.txt", 0), Interrupted);
  EXPECT_TRUE(interrupted);
  EXPECT_FALSE(secondPartEnded) << secondReads << " reads";
}

#endif

TEST(RosterWriterTest, WritesTheLayoutExactly) {
  std::string text;
  AppendRosterHeader(text);
  AppendRosterRecord(text, kLi);
  AppendRosterRecord(text, kWang);
  // Values wider than their columns are written whole and without padding, still parted by tabs:
  // the number has 11 characters for 8 columns and the name 20 for 12. The score 1e6 comes out as
  // 1e+06.
  AppendRosterRecord(text, Student("S0000000001", "Maximilian-Alexander", 'F', "1", "w", "d", 1e6));
  EXPECT_EQ(
      text,
      AsWritten(kTidy + "S0000000001\tMaximilian-Alexander\t F\t          1\t       w\t         "
                        "d\t1e+06\n"));
}

TEST(RosterWriterTest, WrittenRostersReadBackTheSame) {
  // The extra students hold what is easily lost on the way: a small gender letter, a score with
  // six significant digits, a name whose bytes are not valid UTF-8, and a score of zero.
  const std::vector<Student> roster = {kLi, kWang,
                                       Student("S3", "Zed", 'm', "1", "w", "d", 83.3333),
                                       Student("S4", "\xD5\xC5\xC8\xFD", 'F', "2", "x", "y", 0)};
  std::string text;
  AppendRosterHeader(text);
  for (const Student& stu : roster) AppendRosterRecord(text, stu);
  EXPECT_EQ(ReadRoster(text).ToStudents(), roster);
}

TEST(RosterWriterTest, ValuesWithBlanksCannotBeSaved) {
  EXPECT_FALSE(HasUnsavableValue(kLi));
  // Written to a file, this name would be read back as name "Li", gender M and phone "ing". The
  // later fields would move along until "w" stood where the score belongs.
  EXPECT_TRUE(HasUnsavableValue(Student("S1", "Li Ming", 'M', "1", "w", "d", 1)));
  // An empty value would vanish among the blanks around it, and each later field would move up one
  // place.
  EXPECT_TRUE(HasUnsavableValue(Student("S1", "Li", 'M', "", "w", "d", 1)));
  EXPECT_TRUE(HasUnsavableValue(Student("S1", "Li", 'M', "1", "w\t", "d", 1)));
}

// The expected text is what follows the notice and the first prompt. The count is the roster's
// size afterwards; the dialogue starts with three students, so 3 means that the old roster was
// kept.
struct LoadCase {
  const char* name;
  std::string input;
  std::string expected;
  std::size_t students;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.name;
}

class LoadDialogue : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadDialogue, Answers) {
  ScratchFolder folder;
  WriteFile("stu.txt", kTidy);
  WriteFile("one.txt", std::string(kHeader) + "S9 Zed M 1 w d 1\n");
  WriteFile("bad.txt", "h\nS9 Zed M 1 w d x\n");
  const LoadCase& c = GetParam();
  Outcome outcome = RunCommand([](Session& s) { LoadData(s); }, {kLi, kLi, kLi}, c.input);
  EXPECT_EQ(outcome.output, kNotice + kLoadPrompt + c.expected);
  EXPECT_EQ(outcome.roster.size(), c.students);
}

// A bare Enter takes the default name, but a line of blanks does not: the reader waits for a word
// and ignores what follows it on the line. A file that cannot be opened brings the prompt back and
// leaves the roster alone. One that opens replaces the roster even when no student could be read,
// as bad.txt does with its count of 0.
INSTANTIATE_TEST_SUITE_P(
    Load, LoadDialogue,
    ::testing::Values(LoadCase{"EnterLoadsTheDefault", "\n",
                               "\n\tFile stu.txt opened success.\n" + Imported(2), 2},
                      LoadCase{"NamedFileReplacesTheRoster", "one.txt\n",
                               "\n\tFile one.txt opened success.\n" + Imported(1), 1},
                      LoadCase{"MissingFileThenEnter", "nofile.txt\n\n",
                               "\n\tFile nofile.txt opened failed.\n" + kLoadPrompt +
                                   "\n\tFile stu.txt opened success.\n" + Imported(2),
                               2},
                      LoadCase{"FolderCannotBeLoaded", ".\n000\n",
                               "\n\tFile . opened failed.\n" + kLoadPrompt, 3},
                      LoadCase{"LeaveWith000", "000\n", "", 3},
                      // A name cannot hold a NUL byte; the file before it is not the one meant.
                      LoadCase{"NulByteNamesNoFile", "stu.txt\0x\n000\n"s,
                               "\n\tFile stu.txt\0x opened failed.\n"s + kLoadPrompt, 3},
                      LoadCase{"BlanksWaitForAName", "   \n  one.txt more\n",
                               "\n\tFile one.txt opened success.\n" + Imported(1), 1},
                      LoadCase{
                          "WarningsComeBeforeTheCount", "bad.txt\n",
                          "\n\tFile bad.txt opened success.\n"
                          "\n\tWarning: line 2: the score \"x\" is not a number;\n\tthe students "
                          "before it were read.\n" +
                              Imported(0),
                          0}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

TEST(LoadTest, EmptyRosterSaysSoBeforeThePrompt) {
  ScratchFolder folder;
  Outcome outcome = RunCommand([](Session& s) { LoadData(s); }, {}, "000\n");
  EXPECT_EQ(outcome.output, kNotice + kNoData + kLoadPrompt);
}

TEST(LoadTest, ReadOnlyFileLoads) {
  ScratchFolder folder;
  WriteFile("stu.txt", kTidy);
  // Leaves the file with no write permission, so a load that opened it for writing as well would
  // fail here.
  fs::permissions("stu.txt", fs::perms::owner_read);
  Outcome outcome = RunCommand([](Session& s) { LoadData(s); }, {}, "\n");
  EXPECT_EQ(outcome.roster, (std::vector<Student>{kLi, kWang}));
}

TEST(LoadTest, StartUpLoadWritesNothingButWarnings) {
  ScratchFolder folder;
  StreamSession streams;
  Session& session = streams.session;
  std::ostringstream &out = streams.out, &errors = streams.errors;
  session.roster = Roster({kLi});
  EXPECT_FALSE(LoadDefaultData(session));  // no stu.txt: the roster stays
  EXPECT_EQ(session.roster.ToStudents(), std::vector<Student>{kLi});
  WriteFile("stu.txt", kTidy);
  EXPECT_TRUE(LoadDefaultData(session));
  EXPECT_EQ(session.roster.ToStudents(), (std::vector<Student>{kLi, kWang}));
  EXPECT_EQ(errors.str(), "");
  WriteFile("stu.txt", kTidy + "S3 Bo M");
  EXPECT_TRUE(LoadDefaultData(session));
  EXPECT_EQ(session.roster.ToStudents(), (std::vector<Student>{kLi, kWang}));
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(errors.str(),
            "Warning: stu.txt: line 4: the file ends inside a record;\n"
            "  that record was not read.\n");
}

TEST(LoadTest, CommandsOnAnEmptyRosterStartTheLoad) {
  ScratchFolder folder;
  WriteFile("stu.txt", kTidy);
  // The 2 chooses the listing, the first Enter takes the default file name and the second answers
  // the pause after the rows. The 18 is left for the menu.
  Outcome outcome = RunMenu({}, "2\n\n\n18\n");
  // Searches for the passage instead of comparing everything, because the menu's own text stands
  // around it.
  EXPECT_NE(outcome.output.find(kNoData + kLoadPrompt + "\n\tFile stu.txt opened success.\n" +
                                Imported(2) + kTitle + Row(kLi) + Row(kWang) + kPause),
            std::string::npos);
}

TEST(SaveTest, EnterWritesTheDefaultFile) {
  ScratchFolder folder;
  Outcome outcome = RunCommand([](Session& s) { SaveDataToFile(s); }, {kLi, kWang}, "\n");
  EXPECT_EQ(outcome.output, kNotice + kSavePrompt + Saved(2, "stu_out.txt"));
  EXPECT_EQ(ReadFile("stu_out.txt"), AsWritten(kTidy));
  // The folder must hold the saved file alone, with no temporary file left beside it.
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"stu_out.txt"});
}

TEST(SaveTest, ReplacesAnExistingFileKeepingItsPermissions) {
  ScratchFolder folder;
  // Longer than the new content, so a save that wrote over it without cutting it off would leave
  // old text at the end.
  WriteFile("out.txt", "old content that is longer than the new one, much longer indeed\n");
  fs::permissions("out.txt",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Outcome outcome = RunCommand([](Session& s) { SaveDataToFile(s); }, {kLi, kWang}, "out.txt\n");
  EXPECT_EQ(outcome.output, kNotice + kSavePrompt + Saved(2, "out.txt"));
  EXPECT_EQ(ReadFile("out.txt"), AsWritten(kTidy));
#ifndef _WIN32  // Windows files have a read-only flag, not permission bits
  // Saving includes a rename, which brings the new file's own permissions with it, so the old ones
  // must be carried over on purpose.
  EXPECT_EQ(fs::status("out.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
}

TEST(SaveTest, FollowsASymbolicLinkToItsFile) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
  ScratchFolder folder;
  fs::create_directory("real");
  WriteFile("real/roster.txt", "old\n");
  fs::create_symlink("real/roster.txt", "link.txt");
  RunCommand([](Session& s) { SaveDataToFile(s); }, {kLi, kWang}, "link.txt\n");
  // A rename onto the link's own name would put a plain file in its place and leave the real
  // roster unchanged, so both are checked.
  EXPECT_TRUE(fs::is_symlink("link.txt"));
  EXPECT_EQ(ReadFile("real/roster.txt"), AsWritten(kTidy));
}

TEST(SaveTest, AFolderThatDoesNotExistAsksAgain) {
  ScratchFolder folder;
  Outcome outcome =
      RunCommand([](Session& s) { SaveDataToFile(s); }, {kLi}, "nowhere/out.txt\n000\n");
  EXPECT_EQ(outcome.output,
            kNotice + kSavePrompt + "\n\tFile nowhere/out.txt opened failed.\n" + kSavePrompt);
  EXPECT_TRUE(FolderEntries().empty());
}

TEST(SaveTest, ANameWithANulByteNamesNoFile) {
  ScratchFolder folder;
  // The s suffix keeps the bytes after the NUL; as a plain literal the input would end at "a".
  // Were the name cut there, a file called "a" or ".a" would appear in the folder.
  Outcome outcome = RunCommand([](Session& s) { SaveDataToFile(s); }, {kLi}, "a\0b\n.a\0b\n000\n"s);
  EXPECT_EQ(outcome.output, kNotice + kSavePrompt + "\n\tFile a\0b opened failed.\n"s +
                                kSavePrompt + "\n\tFile .a\0b opened failed.\n"s + kSavePrompt);
  EXPECT_TRUE(FolderEntries().empty());
}

TEST(SaveTest, AProtectedFileAsksAgainAndStays) {
  ScratchFolder folder;
  WriteFile("locked.txt", "old\n");
  fs::permissions("locked.txt", fs::perms::owner_read);
  // Opening for appending changes no bytes, so this only asks whether the permission binds this
  // user. It does not bind an administrator on POSIX systems.
  if (std::ofstream("locked.txt", std::ios::app).is_open()) {
    GTEST_SKIP() << "this user may write a read-only file";
  }
  Outcome outcome = RunCommand([](Session& s) { SaveDataToFile(s); }, {kLi}, "locked.txt\n000\n");
  EXPECT_EQ(outcome.output,
            kNotice + kSavePrompt + "\n\tFile locked.txt opened failed.\n" + kSavePrompt);
  // On POSIX systems a rename needs permission for the folder, not for the file it replaces. A
  // read-only file therefore stays only if the save checks it first.
  EXPECT_EQ(ReadFile("locked.txt"), "old\n");
}

TEST(SaveTest, EmptyRosterAndValuesWithBlanksSaveNothing) {
  ScratchFolder folder;
  Outcome empty = RunCommand([](Session& s) { SaveDataToFile(s); }, {}, "");
  EXPECT_EQ(empty.output, kNotice + kNoData);
  // The refusal comes once the name is known not to be a CSV file's.
  Outcome blanks = RunCommand([](Session& s) { SaveDataToFile(s); },
                              {kLi, Student("S7", "Li Ming", 'M', "1", "w", "d", 1)}, "\n000\n");
  // The refusal names the first student that cannot be stored and then asks again, so the 000 in
  // the input is what leaves the dialogue.
  EXPECT_EQ(blanks.output, kNotice + kSavePrompt +
                               "\n\tStudent No. S7 has a value with blanks"
                               "\n\tthat a roster file cannot hold; nothing was saved."
                               "\n\tSave to a name ending in .csv to keep such values.\n" +
                               kSavePrompt);
  Outcome leave = RunCommand([](Session& s) { SaveDataToFile(s); }, {kLi}, "000\n");
  EXPECT_EQ(leave.output, kNotice + kSavePrompt);
  EXPECT_TRUE(FolderEntries().empty());
}

// Makes one of the system calls of saving fail for as long as it lives.
class FailingCall {
 public:
  // The numbers follow the order of a save: 0 fails the write as a full disk does, 1 fails the
  // sync after the data was written, and 2 fails the rename that would put the new file in place.
  // Any other number changes nothing.
  explicit FailingCall(int which) : saved_(saveSystemCalls()) {
    if (which == 0)
      saveSystemCalls().write = [](int, const void*, std::size_t) -> long {
        errno = ENOSPC;
        return -1;
      };
    if (which == 1) saveSystemCalls().sync = [](int) { return -1; };
    if (which == 2) saveSystemCalls().rename = [](const char*, const char*) { return -1; };
  }
  ~FailingCall() { saveSystemCalls() = saved_; }

 private:
  SaveSystemCalls saved_;
};

TEST(SaveTest, AFailedWriteKeepsTheOldFileAndSaysSo) {
  for (int which : {0, 1, 2}) {
    ScratchFolder folder;
    WriteFile("stu_out.txt", "old roster\n");
    // Declared after the folder, so it is destroyed first and the real calls are back before the
    // folder goes and the next round begins.
    FailingCall failing(which);
    Outcome outcome = RunCommand([](Session& s) { SaveDataToFile(s); }, {kLi}, "\n");
    // The name itself was accepted, so "opened success" comes before the failure. The dialogue
    // then ends without a second prompt.
    EXPECT_EQ(outcome.output, kNotice + kSavePrompt +
                                  "\n\tFile stu_out.txt opened success.\n"
                                  "\n\tFile stu_out.txt saved failed.\n")
        << which;
    EXPECT_EQ(ReadFile("stu_out.txt"), "old roster\n") << which;
    // The unfinished new file must be removed as well, at whichever step the save failed.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"stu_out.txt"}) << which;
  }
}

TEST(SaveTest, SortedRosterIsSavedInItsOrderAndLoadsBack) {
  ScratchFolder folder;
  // Wang stands before Li, against the order of their numbers, so a save or load that sorted by
  // number would show.
  RunCommand([](Session& s) { SaveDataToFile(s); }, {kWang, kLi}, "\n");
  Outcome loaded = RunCommand([](Session& s) { LoadData(s); }, {}, "stu_out.txt\n");
  EXPECT_EQ(loaded.roster, (std::vector<Student>{kWang, kLi}));
}

}  // namespace
