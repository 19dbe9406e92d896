// The command line of the real program: each row runs it with arguments in a
// folder of its own (holding the example stu.txt, a roster class.txt of one
// other student, the same roster as -x.txt and as Class.CSV, a CSV file
// without a score column, and a folder) and checks its exit status,
// standard output and standard error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace fs = std::filesystem;

namespace {

// Every row of the table becomes one test: the fixture lays out a fresh folder, the program is
// spawned in its work subfolder with its three standard streams bound to files beside it, and once
// it has ended those files are compared with the row. Keeping the stream files outside work means
// they never mix with the rosters the program is given. The last test needs no fixture and
// compares two runs with each other.
const std::string kUsageStart = "Usage: stukel [OPTION]... [ROSTER]\n";
const std::string kVersion = "stukel " STUKEL_VERSION
                             "\nLicense MIT: <https://opensource.org/licenses/MIT>.\n"
                             "This is free software: you are free to change and redistribute it.\n";
const std::string kTryHelp = "Try 'stukel --help'.\n";
const std::string kClassRoster =
    "header\n"
    "S900 Zoe F 13900139000 wx_zoe D9-901 66\n";
// Zoe's row in Show All Students: only class.txt holds her.
const std::string kZoeRow = "S900      Zoe           Female  13900139000  wx_zoe\tD9-901     66\n";

// Texts that are long or surrounded by dialogue are pinned only in part: the usage by its first
// line, a listing by one row.
enum class Match { Exactly, StartsWith, Contains };

// The name becomes both the test's name and part of its folder's name, so it must be unique and
// hold only letters and digits.
struct Case {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;  // on standard input
  int status;
  Match outputMatch;
  std::string output;  // standard output, as outputMatch says
  std::string errors;  // standard error, exactly
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of Case;
// without it a failing row would be described by its raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// In the rows with status 2 the expected output is empty, which shows that the menu never started,
// even where the input offers 18. The input 2, empty line, 18 lists the students, answers the
// pause and leaves. The file -x.txt exists, yet without -- its name is read as the option -x.
const Case kCases[] = {
    {"Help", {"--help"}, "", 0, Match::StartsWith, kUsageStart, ""},
    {"HelpShort", {"-h"}, "", 0, Match::StartsWith, kUsageStart, ""},
    {"HelpAfterTheRoster", {"missing.txt", "--help"}, "", 0, Match::StartsWith, kUsageStart, ""},
    {"Version", {"--version"}, "", 0, Match::Exactly, kVersion, ""},
    {"VersionShort", {"-V"}, "", 0, Match::Exactly, kVersion, ""},
    {"VersionAbbreviated", {"--vers"}, "", 0, Match::Exactly, kVersion, ""},
    {"UnknownLongOption",
     {"--colour", "class.txt"},
     "",
     2,
     Match::Exactly,
     "",
     "stukel: unknown option '--colour'\n" + kTryHelp},
    {"UnknownShortOption",
     {"-x.txt"},
     "",
     2,
     Match::Exactly,
     "",
     "stukel: unknown option '-x'\n" + kTryHelp},
    {"OptionWithAValue",
     {"--help=all"},
     "",
     2,
     Match::Exactly,
     "",
     "stukel: option '--help' takes no value\n" + kTryHelp},
    {"DashDashEndsTheOptions", {"--", "-x.txt"}, "2\n\n18\n", 0, Match::Contains, kZoeRow, ""},
    {"TwoRosters",
     {"class.txt", "stu.txt"},
     "",
     2,
     Match::Exactly,
     "",
     "stukel: extra argument 'stu.txt': only one roster can be loaded\n" + kTryHelp},
    {"RosterLoads", {"class.txt"}, "2\n\n18\n", 0, Match::Contains, kZoeRow, ""},
    {"RosterWarningsNameIt",
     {"broken.txt"},
     "18\n",
     0,
     Match::Contains,
     "Thank you!",
     "Warning: broken.txt: line 3: the file ends inside a record;\n"
     "  that record was not read.\n"},
    {"MissingRoster",
     {"missing.txt"},
     "18\n",
     2,
     Match::Exactly,
     "",
     "stukel: cannot open missing.txt: No such file or directory\n"},
    {"RosterIsAFolder",
     {"folder"},
     "18\n",
     2,
     Match::Exactly,
     "",
     "stukel: cannot open folder: Is a directory\n"},
    {"CsvRosterLoads", {"Class.CSV"}, "2\n\n18\n", 0, Match::Contains, kZoeRow, ""},
    {"CsvRosterWithoutAColumn",
     {"nocol.csv"},
     "18\n",
     2,
     Match::Exactly,
     "",
     "stukel: cannot load nocol.csv: it has no column Score\n"},
};

class CommandLineTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // The process number and the row's name keep tests that run at the same time apart; whatever
    // an earlier process with the same number left is removed first.
    folder_ = fs::temp_directory_path() /
              ("stukel-command-line-" + std::to_string(::getpid()) + "-" + GetParam().name);
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "work" / "folder");
    fs::copy_file(STUKEL_EXAMPLE, folder_ / "work" / "stu.txt");
    Write("work/class.txt", kClassRoster);
    Write("work/-x.txt", kClassRoster);
    Write("work/broken.txt", kClassRoster + "S901 Ann");
    // Score comes first here, so Zoe's row comes out right only if columns are matched by their
    // names, not their positions.
    Write("work/Class.CSV",
          "Score,StuNo,Name,Gender,Phone,WeChat,Dormitory\r\n"
          "66,S900,Zoe,F,13900139000,wx_zoe,D9-901\r\n");
    Write("work/nocol.csv", "StuNo,Name,Gender,Phone,WeChat,Dormitory\r\n");
  }
  void TearDown() override { fs::remove_all(folder_); }

  void Write(const std::string& name, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program is started. Binary mode keeps the CR LF line ends as given.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }

  fs::path folder_;
};

TEST_P(CommandLineTest, StatusOutputAndErrors) {
  const Case& c = GetParam();
  Write("in", c.input);
  pid_t child =
      Spawn(STUKEL_BINARY, c.arguments, (folder_ / "work").string(), (folder_ / "in").string(),
            (folder_ / "out").string(), (folder_ / "err").string());
  // The output files are complete only after the program has ended, so the wait comes before any
  // reading. A wrong status does not stop the test, and the texts are still compared.
  EXPECT_EQ(WaitFor(child, std::chrono::seconds(20)), c.status);
  std::string output = Slurp((folder_ / "out").string());
  switch (c.outputMatch) {
    case Match::Exactly:
      EXPECT_EQ(output, c.output);
      break;
    case Match::StartsWith:
      // An output shorter than the expected start is compared as it is and fails; substr does not
      // throw from position 0.
      EXPECT_EQ(output.substr(0, c.output.size()), c.output);
      break;
    case Match::Contains:
      EXPECT_NE(output.find(c.output), std::string::npos) << output;
      break;
  }
  // Errors are compared exactly in every row, so a successful run must also be silent here.
  EXPECT_EQ(Slurp((folder_ / "err").string()), c.errors);
}

INSTANTIATE_TEST_SUITE_P(Rows, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

// The usage is the same for -h and --help and fits a terminal of 80 columns.
TEST(CommandLineUsageTest, FitsEightyColumns) {
  fs::path folder = fs::temp_directory_path() / ("stukel-usage-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::string usage[2];
  const char* options[2] = {"--help", "-h"};
  for (int i = 0; i < 2; ++i) {
    std::string out = (folder / "out").string();
    pid_t child = Spawn(STUKEL_BINARY, {options[i]}, folder.string(), "/dev/null", out, out);
    EXPECT_EQ(WaitFor(child, std::chrono::seconds(20)), 0);
    // Both runs write to the same file, so it is read before the next one starts.
    usage[i] = Slurp(out);
  }
  fs::remove_all(folder);
  EXPECT_EQ(usage[0], usage[1]);
  std::istringstream lines(usage[0]);
  // A line of 79 bytes passes and one of 80 fails. Checking the first text is enough, as the
  // second was just compared with it.
  for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
}

}  // namespace
