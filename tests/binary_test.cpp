// The real program as a user starts it: through a pipe, with no input at
// all, and on a pseudo-terminal, where colours appear unless NO_COLOR is set,
// answers are edited with the keys of a shell, and control characters of
// data are shown rather than sent; and saving into its own output.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>

#include "core/student.h"
#include "formats/roster_format.h"
#include "process.h"
#include "terminal_session.h"

namespace fs = std::filesystem;

namespace {

class BinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = FreshTestFolder("binary");
    fs::copy_file(STUKEL_EXAMPLE, folder_ / "stu.txt");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs the program in the folder with stdin from a file (or /dev/null);
  // returns the exit status and leaves the output in out.txt, written there
  // directly or through a pipe.
  // settings go before the command, as NAME=value ...
  int RunPiped(const std::string* input, bool throughPipe = false,
               const std::string& settings = "") {
    std::string stdinPath = "/dev/null";
    if (input != nullptr) {
      std::ofstream(folder_ / "in.txt", std::ios::binary) << *input;
      stdinPath = (folder_ / "in.txt").string();
    }
    std::string command = "cd '" + folder_.string() + "' && " + settings +
                          " timeout 20 '" STUKEL_BINARY "' < '" + stdinPath + "'" +
                          (throughPipe ? " 2> err.txt | cat > out.txt" : " > out.txt 2> err.txt");
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Output() { return Slurp(folder_ / "out.txt"); }

  fs::path folder_;
};

TEST_F(BinaryTest, ExitThroughAPipe) {
  std::string input = "18\n";
  EXPECT_EQ(RunPiped(&input), 0);
  std::string output = Output();
  EXPECT_EQ(output.rfind("\n\tPlease choose:", output.find("Thank you")),
            output.find("\n\tPlease choose:"));
  EXPECT_NE(output.find("I LOVE U!"), std::string::npos);
  EXPECT_EQ(output.substr(output.size() - 22), "\n\tThank you! ~~Bye~~\n\n");
  EXPECT_EQ(output.find('\x1b'), std::string::npos);  // no colour into a pipe
}

TEST_F(BinaryTest, ListsTheStartUpRosterThroughAPipe) {
  std::string input = "2\n\n18\n";
  EXPECT_EQ(RunPiped(&input), 0);
  std::string output = Output();
  EXPECT_NE(output.find("S012      Ivan          Male    13800138012  wx_ivan\tD2-204     70\n"),
            std::string::npos);
  EXPECT_EQ(Slurp(folder_ / "err.txt"), "");
}

TEST_F(BinaryTest, NoInputEndsAtOnce) {
  EXPECT_EQ(RunPiped(nullptr), 0);
  std::string output = Output();
  EXPECT_EQ(output.substr(output.size() - 16), "\tPlease choose:\n");
}

// A save to /dev/stdout writes the roster into the output where it stands,
// between the dialogue before and after it, into a file or a pipe alike.
TEST_F(BinaryTest, SavingToStandardOutputWritesIntoTheOutput) {
  std::string roster;
  AppendRosterHeader(roster);
  for (const StudentView& stu : ReadRoster(Slurp(STUKEL_EXAMPLE))) AppendRosterRecord(roster, stu);
  for (bool throughPipe : {false, true}) {
    std::string input = "16\n/dev/stdout\n\n18\n";
    EXPECT_EQ(RunPiped(&input, throughPipe), 0);
    std::string output = Output();
    std::string saved = "\n\tFile /dev/stdout opened success.\n" + roster +
                        "\n\tThere are 12 students saved to file: /dev/stdout.\n";
    std::size_t at = output.find(saved);
    EXPECT_NE(at, std::string::npos) << "through a pipe: " << throughPipe;
    EXPECT_LT(output.find("Please choose:"), at);
    EXPECT_EQ(output.substr(output.size() - 22), "\n\tThank you! ~~Bye~~\n\n");
  }
}

// Runs the program on a pseudo-terminal: waits for the menu prompt, types
// 18, and collects everything until the program ends.
std::string RunOnTerminal(const fs::path& folder, bool noColour, int* status) {
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) _exit(127);
    if (noColour) {
      setenv("NO_COLOR", "1", 1);
    } else {
      unsetenv("NO_COLOR");
    }
    execl(STUKEL_BINARY, STUKEL_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string output;
  bool typed = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // the program ended and closed the terminal
    output.append(buffer, static_cast<std::size_t>(got));
    if (!typed && output.find("Please choose:") != std::string::npos) {
      // Typed only once the prompt is there: type-ahead is dropped.
      EXPECT_EQ(::write(master, "18\n", 3), 3);
      typed = true;
    }
  }
  ::close(master);
  ::waitpid(child, status, 0);
  return output;
}

TEST_F(BinaryTest, ColoursOnATerminal) {
  int status = -1;
  std::string output = RunOnTerminal(folder_, false, &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(output.find("\x1b[92;40m\r\n\r\n"), std::string::npos);  // the green bear
  EXPECT_NE(output.find("Thank you! ~~Bye~~"), std::string::npos);
}

TEST_F(BinaryTest, NoColourWhenAskedNotTo) {
  int status = -1;
  std::string output = RunOnTerminal(folder_, true, &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(output.find("Thank you! ~~Bye~~"), std::string::npos);
  EXPECT_EQ(output.find('\x1b'), std::string::npos);
}

// Keys as a terminal sends them.
constexpr std::string_view kLeft = "\x1b[D";
constexpr std::string_view kUp = "\x1b[A";
constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kBackspace = "\x7f";

std::string Keys(std::initializer_list<std::string_view> keys) {
  std::string typed;
  for (std::string_view key : keys) typed += key;
  return typed;
}

// A listing row as it reaches the terminal, whose line ends are CR LF.
std::string TerminalRow(const Student& stu, ControlBytes controls) {
  std::string row;
  AppendListingRow(row, stu, controls);
  row.insert(row.size() - 1, "\r");
  return row;
}

class LineEditingTest : public BinaryTest {
 protected:
  void SetUp() override {
#if !STUKEL_LIBEDIT
    GTEST_SKIP() << "built without libedit";
#endif
    BinaryTest::SetUp();
  }
};

TEST_F(LineEditingTest, ArrowsMoveInTheAnswerAndUpBringsBackTheLastOne) {
  TerminalSession session(STUKEL_BINARY, folder_);
  const std::string_view query = "information of the student: ";
  session.Answer(kChoose, Keys({"3", kEnter}));
  session.AnswerEditing(query, Keys({"alce", kLeft, kLeft, "i", kEnter}));
  EXPECT_TRUE(session.WaitFor("S001      Alice "));
  EXPECT_TRUE(session.WaitFor("There are 1 students with \"alice\"."));
  session.AnswerEditing(query, Keys({kUp, kEnter}));
  EXPECT_TRUE(session.WaitFor("There are 1 students with \"alice\"."));
  session.Answer(query, Keys({"000", kEnter}));
  session.Answer(kPauseText, kEnter);
  session.Answer(kChoose, Keys({"18", kEnter}));
  EXPECT_EQ(session.Finish(), 0);
  EXPECT_NE(session.output().find("Thank you! ~~Bye~~"), std::string::npos);
}

TEST_F(LineEditingTest, BackspaceTakesAWholeCharacterAndHomeInsertsAtTheStart) {
  TerminalSession session(STUKEL_BINARY, folder_);
  session.Answer(kChoose, Keys({"4", kEnter}));
  session.Answer("Input student No.: ", Keys({"S900", kEnter}));
  // Two Chinese names' characters, the last taken back; then "Li" in front.
  session.AnswerEditing("Input student Name: ",
                        Keys({"\xE6\x9D\x8E\xE9\x9B\xB7", kBackspace, kHome, "Li", kEnter}));
  session.Answer("Gender(M/F): ", Keys({"M", kEnter}));
  session.Answer("Phone: ", Keys({"1", kEnter}));
  session.Answer("WeChat: ", Keys({"w", kEnter}));
  session.Answer("Dormitory: ", Keys({"d", kEnter}));
  session.Answer("Score: ", Keys({"5", kEnter}));
  const Student added("S900", "Li\xE6\x9D\x8E", 'M', "1", "w", "d", 5);
  EXPECT_TRUE(
      session.WaitFor("A student has been added.\r\n" + TerminalRow(added, ControlBytes::Shown)))
      << session.output();
  session.Answer("Input student No.: ", Keys({"000", kEnter}));
  session.Answer(kPauseText, kEnter);
  // The student is not saved: the first Exit only warns.
  session.Answer(kChoose, Keys({"18", kEnter}));
  session.Answer(kChoose, Keys({"18", kEnter}));
  EXPECT_EQ(session.Finish(), 0);
}

// A roster from someone else whose names clear the screen and set the
// window title.
const Student kClearsTheScreen("S1", "\x1b[2J", 'M', "1", "w", "d", 90);
const Student kSetsTheTitle("S2", "a\x1b]0;x\x07z", 'F', "2", "w", "d", 80);

void WriteRogueRoster(const fs::path& folder) {
  std::ofstream(folder / "stu.txt", std::ios::binary)
      << "StuNo. Name Gender Phone WeChat Dormitory Score\n"
      << "S1 \x1b[2J M 1 w d 90\n"
      << "S2 a\x1b]0;x\x07z F 2 w d 80\n";
}

TEST_F(BinaryTest, ControlCharactersOfDataAreShownOnATerminal) {
  WriteRogueRoster(folder_);
  TerminalSession session(STUKEL_BINARY, folder_);
  session.Answer(kChoose, Keys({"2", kEnter}));
  ASSERT_TRUE(session.WaitFor(kPauseText));
  session.Answer("", kEnter);
  session.Answer(kChoose, Keys({"18", kEnter}));
  EXPECT_EQ(session.Finish(), 0);
  const std::string& output = session.output();
  EXPECT_NE(output.find(TerminalRow(kClearsTheScreen, ControlBytes::Shown) +
                        TerminalRow(kSetsTheTitle, ControlBytes::Shown)),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("S1        ^[[2J         Male"), std::string::npos);  // aligned
  EXPECT_EQ(output.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(output.find("\x1b]"), std::string::npos);
  EXPECT_EQ(output.find('\x07'), std::string::npos);
}

TEST_F(BinaryTest, ControlCharactersOfDataPassAsTheyAreThroughAPipe) {
  WriteRogueRoster(folder_);
  std::string input = "2\n\n18\n";
  EXPECT_EQ(RunPiped(&input), 0);
  // Every byte counts a column, as before.
  EXPECT_NE(
      Output().find(std::string("S1        \x1b[2J          Male    1") +
                    "            w    \td          90\n" +
                    "S2        a\x1b]0;x\x07z      Female  2            w    \td          80\n"),
      std::string::npos)
      << Output();
}

// The long work of a session: the start-up load, a sort, the statistics,
// a search and a save, and the keys that do them.
void RunLongWork(TerminalSession& session) {
  session.Answer(kChoose, Keys({"8", kEnter}));
  session.Answer("DESC order: ", kEnter);
  session.Answer(kPauseText, kEnter);
  session.Answer(kChoose, Keys({"14", kEnter}));
  session.Answer(kPauseText, kEnter);
  session.Answer(kChoose, Keys({"3", kEnter}));
  session.Answer("information of the student: ", Keys({"Ivan", kEnter}));
  session.Answer("information of the student: ", Keys({"000", kEnter}));
  session.Answer(kPauseText, kEnter);
  session.Answer(kChoose, Keys({"16", kEnter}));
  session.Answer("input a file name:", kEnter);
  session.Answer(kPauseText, kEnter);
  session.Answer(kChoose, Keys({"18", kEnter}));
}

const char* const kLongWork[] = {"Loading stu.txt", "Sorting by Name", "Computing the statistics",
                                 "Searching the roster", "Saving stu_out.txt"};

// The line of long work on a terminal (here at once, not after half a
// second) begins at the start of a line, is redrawn in place, and is
// blanked whole at the end with the cursor back at the line's start: the
// screen is left as it was without it. Work that ends within half a second
// shows none.
TEST_F(BinaryTest, LongWorkShowsItsLineOnATerminalAndErasesIt) {
  TerminalSession plain(STUKEL_BINARY, folder_);
  RunLongWork(plain);
  ASSERT_EQ(plain.Finish(), 0);
  EXPECT_EQ(plain.output().find('%'), std::string::npos);

  TerminalSession session(STUKEL_BINARY, folder_, {{"STUKEL_PROGRESS_DELAY", "0"}});
  RunLongWork(session);
  ASSERT_EQ(session.Finish(), 0);
  const std::string& output = session.output();
  for (const char* task : kLongWork) {
    SCOPED_TRACE(task);
    const std::size_t at = output.find("\r" + std::string(task) + ": 0%");
    ASSERT_NE(at, std::string::npos);
    // At the start of a line, perhaps after a change of colour.
    EXPECT_TRUE(at == 0 ||
                std::regex_search(output.substr(0, at), std::regex("\n(\x1b\\[[0-9;]*m)*$")));
    // Each text drawn over the erased line, which is erased at the end.
    const std::string text = std::string(task) + ": [0-9]+%[^\r]*";
    EXPECT_TRUE(std::regex_search(output.cbegin() + static_cast<std::ptrdiff_t>(at), output.cend(),
                                  std::regex("\r" + text + "(?:\r\x1b\\[K" + text + ")*\r\x1b\\[K"),
                                  std::regex_constants::match_continuous));
  }
}

// text from UTF-8 into GBK.
std::string Gbk(std::string_view utf8) {
  iconv_t converter = iconv_open("GBK", "UTF-8");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
  std::string in(utf8), out(utf8.size() * 2, '\0');
  char* from = in.data();
  char* to = out.data();
  std::size_t fromLeft = in.size(), toLeft = out.size();
  EXPECT_NE(iconv(converter, &from, &fromLeft, &to, &toLeft), static_cast<std::size_t>(-1));
  iconv_close(converter);
  out.resize(out.size() - toLeft);
  return out;
}

// A GBK terminal. Its names take a column a byte in the listing, as the
// messages do, also where their bytes happen to form UTF-8 too: 郑伟 would
// be a zero-width mark and a Greek letter.
TEST_F(BinaryTest, AGbkTerminalsRowsLineUpItsNames) {
  const std::string zheng = Gbk("郑伟"), zhang = Gbk("张三");
  std::ofstream(folder_ / "stu.txt", std::ios::binary) << "header\n"
                                                       << "S1 " << zheng << " M 1 w d 90\n"
                                                       << "S2 " << zhang << " M 1 w d 90\n"
                                                       << "S3 Abcd M 1 w d 90\n";
  TerminalSession session(STUKEL_BINARY, folder_, {{"LANG", "zh_CN.GBK"}, {"LANGUAGE", "zh_CN"}});
  session.Answer(Gbk("请选择："), Keys({"2", kEnter}));
  session.Answer(Gbk("按任意键返回菜单。"), kEnter);
  session.Answer(Gbk("请选择："), Keys({"18", kEnter}));
  ASSERT_EQ(session.Finish(), 0);
  const std::string& output = session.output();
  const std::size_t start = output.find("S3"), end = output.find('\n', start);
  ASSERT_NE(end, std::string::npos) << output;
  const std::string row = output.substr(start, end + 1 - start);  // as an ASCII name pads
  for (const std::string& name : {zheng, zhang}) {
    std::string expected = row;
    expected.replace(expected.find("Abcd"), 4, name);
    expected.replace(0, 2, name == zheng ? "S1" : "S2");
    EXPECT_NE(output.find(expected), std::string::npos) << output;
  }
}

// A GBK terminal of 20 columns: the progress line is cut to 19 at a whole
// character, before the full-width colon that would take the 19th and 20th.
TEST_F(BinaryTest, AGbkTerminalsProgressLineEndsAtAWholeCharacter) {
  TerminalSession session(
      STUKEL_BINARY, folder_,
      {{"LANG", "zh_CN.GBK"}, {"LANGUAGE", "zh_CN"}, {"STUKEL_PROGRESS_DELAY", "0"}});
  ASSERT_TRUE(session.WaitFor(Gbk("请选择：")));
  winsize narrow{};
  narrow.ws_row = 40;
  narrow.ws_col = 20;
  ASSERT_EQ(::ioctl(session.terminal(), TIOCSWINSZ, &narrow), 0);
  session.Type(Keys({"16", kEnter}));
  session.Answer(Gbk("或输入文件名："), Keys({"stu_1.txt", kEnter}));
  session.Answer(Gbk("按任意键返回菜单。"), kEnter);
  session.Answer(Gbk("请选择："), Keys({"18", kEnter}));
  ASSERT_EQ(session.Finish(), 0);
  const std::string task = Gbk("正在保存 stu_1.txt");  // 18 columns
  EXPECT_NE(session.output().find("\r" + task + "\r\x1b[K"), std::string::npos) << session.output();
}

// Where standard error is no terminal, nothing of it is written.
TEST_F(BinaryTest, NoProgressLineThroughAPipe) {
  const std::string input = "8\n\n\n14\n\n3\nIvan\n000\n\n16\n\n\n18\n";
  EXPECT_EQ(RunPiped(&input, true), 0);
  const std::string plain = Output();
  EXPECT_EQ(RunPiped(&input, true, "STUKEL_PROGRESS_DELAY=0"), 0);
  EXPECT_EQ(Output(), plain);
  EXPECT_EQ(Slurp(folder_ / "err.txt"), "");
}

// On one processor (taskset), the work pool has no threads but the calling
// one: a large load, sort, search and statistics give the same output as on
// every core.
TEST_F(BinaryTest, OnOneProcessorTheOutputIsTheSame) {
  constexpr int kStudents = 200000;  // 9 MB: read in parts
  {
    std::ofstream roster(folder_ / "big.txt", std::ios::binary);
    roster << "header\n";
    for (int i = kStudents; i > 0; --i) {
      roster << "S" << i << " Name" << (i * 7919) % 977 << " M 13800138001 wx_li D1-101 "
             << (i % 601) / 10.0 << "\n";
    }
  }
  cpu_set_t usable;
  ASSERT_EQ(::sched_getaffinity(0, sizeof usable, &usable), 0);
  int first = 0;
  while (!CPU_ISSET(first, &usable)) ++first;
  const std::string input = "1\nbig.txt\n\n8\n\n\n3\nName5\n000\n\n14\n\n18\n";
  ASSERT_EQ(RunPiped(&input), 0);
  const std::string everyCore = Output();
  ASSERT_EQ(RunPiped(&input, false, "taskset -c " + std::to_string(first)), 0);
  EXPECT_TRUE(Output() == everyCore) << "the outputs differ";
  EXPECT_NE(everyCore.find("There are " + std::to_string(kStudents) + " students imported."),
            std::string::npos);
}

// Where no thread can be started (a limit on processes), a load and a sort
// large enough for two threads run on one. The limit does not bind root: as
// root the program runs as nobody.
TEST_F(BinaryTest, WithoutThreadsLargeLoadsAndSortsRunOnOne) {
  constexpr int kStudents = 200000;  // 9 MB
  {
    std::ofstream roster(folder_ / "big.txt", std::ios::binary);
    roster << "header\n";
    for (int i = kStudents; i > 0; --i) roster << "S" << i << " Li M 13800138001 wx_li D1-101 90\n";
  }
  std::ofstream(folder_ / "in.txt") << "1\nbig.txt\n\n7\n\n\n18\n";
  fs::permissions(folder_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  const std::string in = (folder_ / "in.txt").string(), out = (folder_ / "out.txt").string();
  const std::string folder = folder_.string();
  // A copy in the folder: the build tree may lie where nobody cannot reach.
  fs::copy_file(STUKEL_BINARY, folder_ / "stukel");
  std::string program = (folder_ / "stukel").string();
  char* argv[] = {program.data(), nullptr};
  char noLeakCheck[] = "ASAN_OPTIONS=detect_leaks=0";  // its check needs a thread
  char* environment[] = {noLeakCheck, nullptr};
  const pid_t child = ::fork();
  if (child == 0) {
    const int input = ::open(in.c_str(), O_RDONLY);
    const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0 || ::chdir(folder.c_str()) != 0) _exit(126);
    ::dup2(input, 0);
    ::dup2(output, 1);
    ::dup2(output, 2);
    if (::getuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      _exit(125);
    }
    const struct rlimit none = {0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) _exit(124);
    ::execve(program.c_str(), argv, environment);
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::string output = Output();
  ASSERT_TRUE(WIFEXITED(status)) << output.substr(0, 2000);
  EXPECT_EQ(WEXITSTATUS(status), 0) << output.substr(0, 2000);
  EXPECT_NE(output.find("There are " + std::to_string(kStudents) + " students imported."),
            std::string::npos);
  const std::size_t sorted = output.find("\nS1 ");
  EXPECT_NE(sorted, std::string::npos);
  EXPECT_LT(sorted, output.find("\nS2 "));
}

}  // namespace
