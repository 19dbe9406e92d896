// Ctrl-C, hang-ups and terminations of the real program on a terminal:
// Ctrl-C stops a command and the program goes on, or at the menu ends it
// (warning once about unsaved changes); a hang-up or a termination writes
// the unsaved changes to a recovery file, also when the terminal's input
// ends, and whatever the terminal or a pipe that is written does meanwhile.
// Signals meant for the program reach no other process, ignored ones stay
// ignored, and Ctrl-Z and fg leave the terminal as the shell expects it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "formats/roster_format.h"
#include "process.h"
#include "terminal_session.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCtrlC = "\x03";
constexpr std::string_view kUnsaved =
    "The roster has unsaved changes: choose 16 to save them,\r\n"
    "\tor press Ctrl-C again to leave without saving.";
constexpr int kEndedBy = 128;  // a shell's status for a program that a signal ended
constexpr std::string_view kQueryPrompt = "information of the student: ";

class SignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = FreshTestFolder("signals");
    fs::copy_file(STUKEL_EXAMPLE, folder_ / "stu.txt");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Adds student S900 Zed through the Add dialogue, back at the menu after.
  static void AddZed(TerminalSession& session) {
    session.Answer(kChoose, "4\r");
    const std::pair<std::string_view, std::string_view> answers[] = {
        {"No.: ", "S900\r"}, {"Name: ", "Zed\r"},    {"Gender(M/F): ", "M\r"}, {"Phone: ", "1\r"},
        {"WeChat: ", "w\r"}, {"Dormitory: ", "d\r"}, {"Score: ", "50\r"},      {"No.: ", "000\r"}};
    for (const auto& [prompt, answer] : answers) session.Answer(prompt, answer);
    session.Answer(kPauseText, kEnter);
  }

  // The students of a roster file in the folder, by number.
  std::vector<std::string> Numbers(const std::string& name) const {
    std::vector<std::string> numbers;
    for (const StudentView& stu : ReadRoster(Slurp((folder_ / name).string()))) {
      numbers.emplace_back(stu.getNo());
    }
    return numbers;
  }

  static std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  // Puts a roster of count students in stu.txt: more than a pipe, the
  // terminal and the program's own buffers hold when count is some
  // thousands.
  void WriteLargeRoster(int count) const {
    std::string roster;
    AppendRosterHeader(roster);
    for (int i = 0; i < count; ++i) {
      AppendRosterRecord(
          roster, Student("S" + std::to_string(i), "Name" + std::to_string(i % 997),
                          i % 2 ? 'M' : 'F', "138" + std::to_string(i), "wx", "D1", i % 100));
    }
    std::ofstream(folder_ / "stu.txt", std::ios::binary) << roster;
  }

  fs::path folder_;
};

// The first child of the process.
pid_t ChildOf(pid_t parent) {
  const std::string children =
      "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
  std::ifstream list(children);
  pid_t child = -1;
  list >> child;
  return child;
}

TEST_F(SignalsTest, CtrlCAtAPromptLeavesTheCommandAndKeepsNothing) {
  TerminalSession session(STUKEL_BINARY, folder_);
  session.Answer(kChoose, "4\r");
  session.Answer("Input student No.: ", "S900\r");
  session.Answer("Input student Name: ", kCtrlC);
  EXPECT_TRUE(session.WaitFor("\tInterrupted.\r\n"));
  session.Answer(kPauseText, kEnter);
  session.Answer(kChoose, "14\r");
  EXPECT_TRUE(session.WaitFor("Students: 12\r\n"));
  session.Answer(kPauseText, kEnter);
  // Nothing unsaved: Ctrl-C at the menu ends the program at once.
  session.Answer(kChoose, kCtrlC);
  EXPECT_EQ(session.Finish(), kEndedBy + SIGINT);
  EXPECT_EQ(session.output().find(kUnsaved), std::string::npos);
}

TEST_F(SignalsTest, CtrlCAtTheMenuWarnsOnceAboutUnsavedChanges) {
  TerminalSession session(STUKEL_BINARY, folder_);
  AddZed(session);
  session.Answer(kChoose, kCtrlC);
  session.Answer(kUnsaved, "");
  session.Answer(kChoose, kCtrlC);
  EXPECT_EQ(session.Finish(), kEndedBy + SIGINT);
  EXPECT_FALSE(fs::exists(folder_ / "stu.txt.save"));
}

TEST_F(SignalsTest, HangUpsAndTerminationsLeaveRecoveryFiles) {
  const std::vector<std::string> example = Numbers("stu.txt");
  std::vector<std::string> withZed = example;
  withZed.push_back("S900");
  for (int signal : {SIGHUP, SIGTERM}) {
    TerminalSession session(STUKEL_BINARY, folder_);
    AddZed(session);
    ASSERT_TRUE(session.WaitFor(kChoose));
    session.Send(signal);
    EXPECT_EQ(session.Finish(), kEndedBy + signal);
  }
  EXPECT_EQ(Numbers("stu.txt.save"), withZed);
  EXPECT_EQ(Numbers("stu.txt.save.1"), withZed);
  EXPECT_EQ(Numbers("stu.txt"), example);

  // The next start points to the newest, which holds the later changes;
  // with nothing unsaved a termination writes nothing.
  std::ofstream(folder_ / "stu.txt.save.1", std::ios::app) << "S901 Yan F 2 w d 60\n";
  TerminalSession session(STUKEL_BINARY, folder_);
  EXPECT_TRUE(session.WaitFor(
      "Warning: stu.txt.save.1 holds the latest unsaved changes of 2 earlier runs;\r\n"
      "  load it with menu 1 to get them back."));
  ASSERT_TRUE(session.WaitFor(kChoose));
  session.Send(SIGTERM);
  EXPECT_EQ(session.Finish(), kEndedBy + SIGTERM);
  EXPECT_FALSE(fs::exists(folder_ / "stu.txt.save.2"));
}

// The reader of the program's output goes away (a pager quits, a tee is
// killed): the session ends there, as at a hang-up, by the signal a broken
// pipe gives, with the unsaved changes in a recovery file and the lock
// removed.
TEST_F(SignalsTest, ABrokenOutputEndsTheSessionAndKeepsTheChanges) {
  const std::string input = (folder_ / "in").string(), output = (folder_ / "out").string();
  ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
  const int writer = ::open(input.c_str(), O_RDWR | O_CLOEXEC);
  int reader = ::open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_GE(reader, 0);
  const pid_t child =
      Spawn(STUKEL_BINARY, {}, folder_.string(), input, output, (folder_ / "errors").string());
  const std::string addZed = "4\nS900\nZed\nM\n1\nw\nd\n50\n000\n\n";
  ASSERT_EQ(::write(writer, addZed.data(), addZed.size()), static_cast<ssize_t>(addZed.size()));
  // Read until the menu shows again after the Add.
  std::string shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((shown.find("PRESS ANY KEY") == std::string::npos ||
          shown.find("Please choose:", shown.find("PRESS ANY KEY")) == std::string::npos) &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd ready{reader, POLLIN, 0};
    char bytes[4096];
    if (::poll(&ready, 1, 100) == 1) {
      const ssize_t got = ::read(reader, bytes, sizeof bytes);
      if (got > 0) shown.append(bytes, static_cast<std::size_t>(got));
    }
  }
  ASSERT_NE(shown.find("PRESS ANY KEY"), std::string::npos) << shown;
  ::close(reader);
  ASSERT_EQ(::write(writer, "2\n", 2), 2);  // the listing finds no reader
  EXPECT_EQ(WaitFor(child, std::chrono::seconds(20)), -SIGPIPE);
  ::close(writer);
  std::vector<std::string> withZed = Numbers("stu.txt");
  withZed.push_back("S900");
  EXPECT_EQ(Numbers("stu.txt.save"), withZed);
  EXPECT_EQ(Slurp((folder_ / "errors").string()),
            "Unsaved changes were written to stu.txt.save.\n");
  EXPECT_FALSE(fs::exists(folder_ / ".~lock.stu.txt#"));
}

// libedit's own signal handling passed each signal on to the whole process
// group: a shell that ran the program would get a termination, a hang-up or
// Ctrl-C meant for the program alone.
TEST_F(SignalsTest, ASignalMeantForTheProgramReachesNoOtherProcess) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    TerminalSession shell(
        {"sh", "-c", "trap 'echo GOT' TERM HUP INT; \"$0\"; echo \"ended $?\"", STUKEL_BINARY},
        folder_);
    ASSERT_TRUE(shell.WaitFor(kChoose));
    ::kill(ChildOf(shell.pid()), signal);
    EXPECT_TRUE(shell.WaitFor("ended " + std::to_string(kEndedBy + signal))) << signal;
    shell.Finish();
    EXPECT_EQ(shell.output().find("GOT"), std::string::npos) << signal;
  }
}

// A program started with hang-ups and Ctrl-C ignored (nohup, a shell's
// background job) keeps them ignored: neither ends it nor warns.
TEST_F(SignalsTest, SignalsIgnoredAtTheStartStayIgnored) {
  const fs::path input = folder_ / "in", output = folder_ / "out";
  ASSERT_EQ(::mkfifo(input.c_str(), 0644), 0);
  pid_t child = Spawn(STUKEL_BINARY, {}, folder_.string(), input.string(), output.string(),
                      output.string(), {SIGHUP, SIGINT});
  // Should the program end early, what is typed to it fails, not the test.
  struct sigaction ignore = {}, previous;
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  std::ofstream typed(input);  // opened once the program opens its end
  FileWatch shown(output.string());
  typed << "4\nS900\nZed\nM\n1\nw\nd\n50\n000\n\n" << std::flush;
  EXPECT_TRUE(shown.WaitFor("A student has been added."));
  EXPECT_TRUE(shown.WaitFor(kChoose));
  ::kill(child, SIGHUP);
  ::kill(child, SIGINT);
  typed << "14\n" << std::flush;  // read after both signals came
  EXPECT_TRUE(shown.WaitFor("Students: 13\n"));
  typed << "\n18\n";
  typed.close();
  ::sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(WaitFor(child, std::chrono::seconds(20)), 0);
  EXPECT_EQ(Slurp(output.string()).find("unsaved changes"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder_ / "stu.txt.save"));
}

// Ctrl-Z, then fg, under a shell that leaves the terminal's modes as it
// finds them: while the program is stopped, the terminal has its own modes
// (the shell's line is typed and echoed as usual); after fg the line is
// drawn again and edits as before.
class LineEditingSignalsTest : public SignalsTest {
 protected:
  void SetUp() override {
#if !STUKEL_LIBEDIT
    GTEST_SKIP() << "built without libedit";
#endif
    SignalsTest::SetUp();
  }
};

TEST_F(LineEditingSignalsTest, CtrlZGivesTheTerminalItsModesAndFgGoesOnEditing) {
  TerminalSession shell({"env", "PS1=ready> ", "dash", "-i"}, folder_);
  shell.Answer("ready> ", std::string(STUKEL_BINARY) + "\r");
  shell.Answer(kChoose, "3\r");
  ASSERT_TRUE(shell.WaitFor(kQueryPrompt));
  ASSERT_TRUE(shell.WaitUntilEditing());
  shell.Type("alce");
  ASSERT_TRUE(shell.WaitFor("alce"));
  shell.Type("\x1a");  // Ctrl-Z
  ASSERT_TRUE(shell.WaitFor("Stopped"));
  ASSERT_TRUE(shell.WaitFor("ready> "));
  termios modes;
  ASSERT_EQ(::tcgetattr(shell.terminal(), &modes), 0);
  EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), tcflag_t{ICANON | ECHO});
  shell.Type("fg\r");
  ASSERT_TRUE(shell.WaitFor(std::string(kQueryPrompt) + "alce"));  // drawn again
  shell.Type("\x1b[D\x1b[Di\r");                                   // Left, Left, i
  EXPECT_TRUE(shell.WaitFor("There are 1 students with \"alice\"."));
  shell.Answer(kQueryPrompt, "000\r");
  shell.Answer(kPauseText, kEnter);
  shell.Answer(kChoose, "18\r");
  shell.Answer("ready> ", "exit\r");
  EXPECT_EQ(shell.Finish(), 0);
}

// A narrower window while an answer is edited: libedit wraps the answer at
// the new width, so that going to its start (Ctrl-A) moves up a row.
TEST_F(LineEditingSignalsTest, ANewWindowSizeIsTakenWhileEditing) {
  TerminalSession session(STUKEL_BINARY, folder_);
  ASSERT_TRUE(session.WaitFor(kChoose));
  winsize narrow{};
  narrow.ws_row = 40;
  narrow.ws_col = 30;
  ASSERT_EQ(::ioctl(session.terminal(), TIOCSWINSZ, &narrow), 0);
  ASSERT_TRUE(session.WaitUntilEditing());
  session.Type("1234567890123456789");
  ASSERT_TRUE(session.WaitFor("789"));
  session.Type("\x01");                    // Ctrl-A
  EXPECT_TRUE(session.WaitFor("\x1b[A"));  // the cursor up one row
  session.Send(SIGTERM);
  EXPECT_EQ(session.Finish(), kEndedBy + SIGTERM);
}

// The input of a terminal ends: the user pressed Ctrl-D, or the terminal
// was closed under an interactive shell, which the kernel signals first;
// the program's read ends before the shell passes the hang-up on. Either
// way unsaved changes go to the recovery file; a hang-up ends the program by
// SIGHUP, Ctrl-D with status 0. The program runs with and without the line
// editor (which it uses only when its output is a terminal too).
struct TerminalEnd {
  const char* name;
  bool editor;
  bool unsaved;
  bool hangUp;
  int status;
};

void PrintTo(const TerminalEnd& end, std::ostream* os) {
  *os << end.name;
}

class TerminalInputEnds : public SignalsTest, public ::testing::WithParamInterface<TerminalEnd> {};

TEST_P(TerminalInputEnds, UnsavedChangesGoToTheRecoveryFile) {
  const TerminalEnd& end = GetParam();
  TerminalSession shell({"env", "PS1=ready> ", "bash", "--norc", "--noprofile", "-i"}, folder_);
  // The shell that runs the program outlives the hang-up, to tell its status.
  shell.Answer("ready> ", std::string("sh -c 'trap : HUP; \"$0\" stu.txt") +
                              (end.editor ? "" : " >out.txt") + "; echo $? >status.txt' " +
                              STUKEL_BINARY + "\r");
  FileWatch output((folder_ / "out.txt").string());
  auto shows = [&](std::string_view text) {
    return end.editor ? shell.WaitFor(text) : output.WaitFor(text);
  };
  ASSERT_TRUE(shows(kChoose));
  if (end.unsaved) {
    shell.Type("15\r");  // Clear Data
    ASSERT_TRUE(shows(kPauseText));
    shell.Type(kEnter);
    ASSERT_TRUE(shows(kChoose));
  }
  if (end.hangUp) {
    shell.Close();
  } else {
    if (end.editor) {
      ASSERT_TRUE(shell.WaitUntilEditing());
    }
    shell.Type("\x04");  // Ctrl-D
  }
  std::string status;
  for (int i = 0; i < 2000 && !status.ends_with("\n"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    status = Slurp((folder_ / "status.txt").string());
  }
  EXPECT_EQ(status, std::to_string(end.status) + "\n");
  EXPECT_EQ(fs::exists(folder_ / "stu.txt.save"), end.unsaved);
  if (!end.hangUp && end.unsaved) {
    EXPECT_TRUE(shell.WaitFor("Unsaved changes were written to stu.txt.save.\r\n"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TerminalInputEnds,
    ::testing::Values(TerminalEnd{"HangUp", true, true, true, kEndedBy + SIGHUP},
                      TerminalEnd{"HangUpWithoutTheEditor", false, true, true, kEndedBy + SIGHUP},
                      TerminalEnd{"HangUpWithNothingUnsaved", true, false, true, kEndedBy + SIGHUP},
                      TerminalEnd{"CtrlD", true, true, false, 0},
                      TerminalEnd{"CtrlDWithoutTheEditor", false, true, false, 0},
                      TerminalEnd{"CtrlDWithNothingUnsaved", true, false, false, 0}),
    [](const ::testing::TestParamInfo<TerminalEnd>& info) { return info.param.name; });

// A hang-up or a termination while the terminal shows nothing (Ctrl-S): the
// program writes the recovery file and ends, without waiting to say so.
TEST_F(SignalsTest, AnEndWhileTheTerminalDoesNotReadWaitsForNothing) {
  WriteLargeRoster(5000);
  for (int signal : {SIGHUP, SIGTERM}) {
    fs::remove(folder_ / "stu.txt.save");
    TerminalSession session(STUKEL_BINARY, folder_);
    AddZed(session);
    session.Answer(kChoose, "2\r");  // a listing longer than the terminal holds
    ASSERT_TRUE(session.WaitFor("StuNo."));
    session.Type("\x13");  // Ctrl-S
    ASSERT_TRUE(session.WaitUntilFull());
    session.Send(signal);
    EXPECT_EQ(session.WaitForEnd(), kEndedBy + signal);
    EXPECT_EQ(Numbers("stu.txt.save").size(), 5001u) << signal;
  }
}

}  // namespace

// A save to a pipe or to the terminal whose reader has stopped taking what
// it is written: Ctrl-C stops the save (it says both that the save failed
// and that it was interrupted), and a hang-up or a termination ends the
// program with the recovery file, however long the reader stalls.
struct StalledSave {
  const char* name;
  const char* target;
  int signal;
};

void PrintTo(const StalledSave& save, std::ostream* os) {
  *os << save.name;
}

class StalledSaves : public SignalsTest, public ::testing::WithParamInterface<StalledSave> {};

TEST_P(StalledSaves, ASignalStopsTheSave) {
  const StalledSave& save = GetParam();
  WriteLargeRoster(5000);
  const fs::path fifo = folder_ / "fifo.txt";
  const bool toFifo = std::string_view(save.target) == "fifo.txt";
  int reader = -1;  // opened, never read
  if (toFifo) {
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
  }
  TerminalSession session(STUKEL_BINARY, folder_);
  AddZed(session);
  session.Answer(kChoose, "16\r");
  session.Answer("input a file name:", std::string(save.target) + "\r");
  ASSERT_TRUE(session.WaitFor("opened success."));
  if (toFifo) {
    // Full: a writer of its own would wait.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    bool full = false;
    for (int i = 0; i < 20000 && !full; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      pollfd ready{writer, POLLOUT, 0};
      full = ::poll(&ready, 1, 0) == 0;
    }
    ::close(writer);
    ASSERT_TRUE(full);
  } else {
    ASSERT_TRUE(session.WaitUntilFull());
  }
  session.Send(save.signal);
  if (save.signal == SIGINT) {
    EXPECT_TRUE(session.WaitFor("File " + std::string(save.target) + " saved failed.\r\n"));
    EXPECT_TRUE(session.WaitFor("\tInterrupted.\r\n"));
    session.Answer(kPauseText, kEnter);
    session.Answer(kChoose, kCtrlC);
    EXPECT_TRUE(session.WaitFor(kUnsaved));
    session.Answer(kChoose, kCtrlC);
    EXPECT_EQ(session.Finish(), kEndedBy + SIGINT);
  } else {
    EXPECT_EQ(session.WaitForEnd(), kEndedBy + save.signal);
    EXPECT_EQ(Numbers("stu.txt.save").size(), 5001u);
  }
  if (reader >= 0) ::close(reader);
}

INSTANTIATE_TEST_SUITE_P(Targets, StalledSaves,
                         ::testing::Values(StalledSave{"PipeCtrlC", "fifo.txt", SIGINT},
                                           StalledSave{"PipeTermination", "fifo.txt", SIGTERM},
                                           StalledSave{"TerminalCtrlC", "/dev/stdout", SIGINT},
                                           StalledSave{"TerminalHangUp", "/dev/stdout", SIGHUP}),
                         [](const ::testing::TestParamInfo<StalledSave>& info) {
                           return info.param.name;
                         });

// A pipe opened by a reader that never reads, which a save to it soon fills.
class StalledPipe {
 public:
  explicit StalledPipe(const fs::path& path) : path_(path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(reader_, 0);
  }
  ~StalledPipe() {
    if (reader_ >= 0) ::close(reader_);
  }
  StalledPipe(const StalledPipe&) = delete;
  StalledPipe& operator=(const StalledPipe&) = delete;

  // Waits until the pipe is full: a writer of its own would wait.
  bool WaitUntilFull() const {
    const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    bool full = false;
    for (int i = 0; writer >= 0 && i < 20000 && !full; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      pollfd ready{writer, POLLOUT, 0};
      full = ::poll(&ready, 1, 0) == 0;
    }
    if (writer >= 0) ::close(writer);
    return full;
  }

 private:
  fs::path path_;
  int reader_ = -1;
};

// The line of a save (shown at once) to a pipe that stalls stays on the
// screen while the save waits.
void SaveToAStalledPipe(TerminalSession& session, const StalledPipe& pipe) {
  session.Answer(kChoose, "16\r");
  session.Answer("input a file name:", "fifo.txt\r");
  ASSERT_TRUE(session.WaitFor("\rSaving fifo.txt: "));
  ASSERT_TRUE(pipe.WaitUntilFull());
}

// The window narrows to 8 columns while the line shows: the terminal wraps
// its 19 or 20 columns onto three rows, all of which the line, drawn anew at
// once, erases before it draws what fits.
TEST_F(SignalsTest, ANarrowerWindowTakesTheProgressLineWhole) {
  WriteLargeRoster(5000);
  StalledPipe pipe(folder_ / "fifo.txt");
  TerminalSession session(STUKEL_BINARY, folder_, {{"STUKEL_PROGRESS_DELAY", "0"}});
  SaveToAStalledPipe(session, pipe);
  winsize narrow{};
  narrow.ws_row = 40;
  narrow.ws_col = 8;
  ASSERT_EQ(::ioctl(session.terminal(), TIOCSWINSZ, &narrow), 0);
  EXPECT_TRUE(session.WaitFor("\r\x1b[2A\x1b[JSaving ")) << session.output();
  session.Send(SIGTERM);
  EXPECT_EQ(session.Finish(), kEndedBy + SIGTERM);
}

// Ctrl-C stops the save and drops what the terminal was given and has not
// shown, the line's erase with it when the erase has not gone beyond the
// terminal's first buffer yet: the line is erased again after the drop.
// Nothing is read here until the program asks its next question; the race
// with the terminal's buffers is run a number of times.
TEST_F(SignalsTest, CtrlCDuringASaveLeavesNoProgressLine) {
  WriteLargeRoster(5000);
  StalledPipe pipe(folder_ / "fifo.txt");
  TerminalSession session(STUKEL_BINARY, folder_, {{"STUKEL_PROGRESS_DELAY", "0"}});
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    SaveToAStalledPipe(session, pipe);
    session.Type(kCtrlC);
    ASSERT_TRUE(session.WaitUntilReading());
    ASSERT_TRUE(session.WaitFor("\tInterrupted.\r\n"));
    const std::string& output = session.output();
    const std::size_t line = output.rfind("Saving fifo.txt: ");
    const std::size_t report = output.find("File fifo.txt saved failed.", line);
    ASSERT_NE(report, std::string::npos) << output;
    ASSERT_NE(output.substr(line, report - line).find("\r\x1b[K"), std::string::npos)
        << output.substr(line);
    session.Answer(kPauseText, kEnter);
  }
  session.Send(SIGTERM);
  EXPECT_EQ(session.Finish(), kEndedBy + SIGTERM);
}

// A copy sent to a device or a pipe leaves the roster's changes unsaved.
TEST_F(SignalsTest, ASaveToAStreamSavesNoChanges) {
  TerminalSession session(STUKEL_BINARY, folder_);
  AddZed(session);
  session.Answer(kChoose, "16\r");
  session.Answer("input a file name:", "/dev/null\r");
  session.Answer(kPauseText, kEnter);
  session.Answer(kChoose, kCtrlC);
  EXPECT_TRUE(session.WaitFor(kUnsaved));
  session.Send(SIGHUP);
  EXPECT_EQ(session.Finish(), kEndedBy + SIGHUP);
  EXPECT_EQ(Numbers("stu.txt.save").size(), 13u);
}

// Ctrl-C after a command did its work, while its report waits for the
// terminal (stopped by Ctrl-S): the report still shows whole, and the
// Ctrl-C is the key of the pause that follows. Answers come through a pipe
// so that the terminal takes no keys but Ctrl-S and Ctrl-Q.
TEST_F(SignalsTest, CtrlCAfterACommandDidItsWorkKeepsItsReport) {
  const fs::path input = folder_ / "in";
  ASSERT_EQ(::mkfifo(input.c_str(), 0644), 0);
  TerminalSession session({"sh", "-c", "exec \"$0\" stu.txt <in", STUKEL_BINARY}, folder_);
  std::ofstream typed(input);
  typed << "1\n" << std::flush;  // Load
  ASSERT_TRUE(session.WaitFor("input a file name:"));
  session.Type("\x13");  // Ctrl-S
  ASSERT_TRUE(session.WaitUntilFull());
  typed << "\n" << std::flush;
  ASSERT_TRUE(session.WaitUntilWriting());
  session.Send(SIGINT);
  session.Type("\x11");  // Ctrl-Q
  EXPECT_TRUE(session.WaitFor("File stu.txt opened success.\r\n"));
  EXPECT_TRUE(session.WaitFor("There are 12 students imported.\r\n"));
  EXPECT_TRUE(session.WaitFor(kPauseText));
  ASSERT_TRUE(session.WaitFor(kChoose));
  typed << "18\n" << std::flush;
  EXPECT_EQ(session.Finish(), 0);
  EXPECT_EQ(session.output().find("Interrupted."), std::string::npos);
}
