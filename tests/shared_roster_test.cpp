// Two real sessions on one roster, each on a terminal of its own: the
// second is told who has the roster, a save over the other's saved changes
// asks first, and every way out of the program takes its lock away; the
// lock of a killed session is taken over without a word.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "files/lock_file.h"
#include "formats/roster_format.h"
#include "process.h"
#include "terminal_session.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEnter = "\r";
constexpr std::string_view kChoose = "Please choose:";
constexpr std::string_view kMenuShown = "Keep your roster safe";  // before kChoose
constexpr std::string_view kPauseText = "PRESS ANY KEY TO RETURN TO THE MENU.";
constexpr std::string_view kSavePrompt = "or input a file name:";
constexpr std::string_view kChanged =
    "File stu.txt has been changed since it was loaded or saved here.\r\n";
constexpr std::string_view kQuestion =
    "Input y to overwrite those changes, or ENTER to choose another name:";
constexpr int kEndedBy = 128;  // a shell's status for a program that a signal ended

class SharedRosterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = FreshTestFolder("shared");
    std::ofstream(folder_ / "stu.txt") << "h\nS001 Ann F 1 w d 90\n";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Adds a student of that number and name through the Add dialogue, back
  // at the menu after.
  static void Add(TerminalSession& session, const std::string& number, const std::string& name) {
    session.Answer(kChoose, "4\r");
    const std::pair<std::string_view, std::string> answers[] = {
        {"No.: ", number + "\r"}, {"Name: ", name + "\r"}, {"Gender(M/F): ", "M\r"},
        {"Phone: ", "1\r"},       {"WeChat: ", "w\r"},     {"Dormitory: ", "d\r"},
        {"Score: ", "50\r"},      {"No.: ", "000\r"}};
    for (const auto& [prompt, answer] : answers) session.Answer(prompt, answer);
    session.Answer(kPauseText, kEnter);
  }

  // The names of the students in the roster file name.
  std::vector<std::string> Names(const std::string& name) const {
    std::vector<std::string> names;
    for (const StudentView& stu : ReadRoster(Slurp((folder_ / name).string()))) {
      names.emplace_back(stu.getName());
    }
    return names;
  }

  fs::path lock() const { return folder_ / ".~lock.stu.txt#"; }

  fs::path folder_;
};

// The issue's three steps: A and B start on stu.txt, B adds Cat and saves,
// A adds Bob and saves. A is asked; each answer does what it says.
TEST_F(SharedRosterTest, TheSecondSaveAsksBeforeItOverwritesTheFirst) {
  struct Case {
    const char* answer;
    std::vector<std::string> kept;  // in stu.txt after
  } cases[] = {
      {"y\r", {"Ann", "Bob"}},
      {"\r", {"Ann", "Cat"}},  // and A saves to mine.txt instead
      {"000\r", {"Ann", "Cat"}},
  };
  for (const Case& c : cases) {
    SetUp();
    TerminalSession a(STUKEL_BINARY, folder_);
    ASSERT_TRUE(a.WaitFor(kMenuShown));
    TerminalSession b(STUKEL_BINARY, folder_);
    EXPECT_TRUE(b.WaitFor("Warning: stu.txt is in use by "));
    EXPECT_TRUE(b.WaitFor(" (Students Kel)\r\n  on "));
    Add(b, "S003", "Cat");
    b.Answer(kChoose, "16\r");
    b.Answer(kSavePrompt, "stu.txt\r");
    EXPECT_TRUE(b.WaitFor("There are 2 students saved to file: stu.txt."));
    b.Answer(kPauseText, kEnter);

    Add(a, "S002", "Bob");
    a.Answer(kChoose, "16\r");
    a.Answer(kSavePrompt, "stu.txt\r");
    EXPECT_TRUE(a.WaitFor(kChanged));
    a.Answer(kQuestion, c.answer);
    if (c.answer == std::string_view("\r")) {
      a.Answer(kSavePrompt, "mine.txt\r");
      EXPECT_TRUE(a.WaitFor("There are 2 students saved to file: mine.txt."));
      EXPECT_EQ(Names("mine.txt"), (std::vector<std::string>{"Ann", "Bob"}));
    }
    a.Answer(kPauseText, kEnter);
    EXPECT_EQ(Names("stu.txt"), c.kept) << c.answer;

    for (TerminalSession* session : {&b, &a}) {
      session->Answer(kChoose, "18\r");
      EXPECT_EQ(session->Finish(), 0);
    }
    EXPECT_FALSE(fs::exists(lock())) << c.answer;
  }
}

TEST_F(SharedRosterTest, EveryWayOutTakesTheLockAway) {
  struct Case {
    const char* way;
    std::string_view keys;  // typed at the menu
    int signal;             // or sent
    int status;
  } cases[] = {
      {"Exit", "18\r", 0, 0},
      {"Ctrl-C at the menu", "\x03", 0, kEndedBy + SIGINT},
      {"a hang-up", "", SIGHUP, kEndedBy + SIGHUP},
      {"a termination", "", SIGTERM, kEndedBy + SIGTERM},
  };
  for (const Case& c : cases) {
    TerminalSession session(STUKEL_BINARY, folder_);
    ASSERT_TRUE(session.WaitFor(kChoose));
    EXPECT_TRUE(fs::exists(lock())) << c.way;
    if (c.signal != 0) {
      session.Send(c.signal);
    } else {
      session.Type(c.keys);
    }
    EXPECT_EQ(session.Finish(), c.status) << c.way;
    EXPECT_FALSE(fs::exists(lock())) << c.way;
  }
  // The end of input, piped: a Ctrl-D typed the moment a prompt shows may
  // come before the line editor reads, and be lost.
  std::ofstream(folder_ / "in.txt") << "2\n\n";
  const pid_t piped = Spawn(STUKEL_BINARY, folder_.string(), (folder_ / "in.txt").string(),
                            (folder_ / "out.txt").string());
  EXPECT_EQ(WaitFor(piped, std::chrono::seconds(20)), 0);
  EXPECT_NE(Slurp((folder_ / "out.txt").string()).find("Ann"), std::string::npos);
  EXPECT_FALSE(fs::exists(lock())) << "the end of input";
}

TEST_F(SharedRosterTest, TheLockOfAKilledSessionIsTakenOverWithoutAWord) {
  std::string killed;
  {
    TerminalSession session(STUKEL_BINARY, folder_);
    ASSERT_TRUE(session.WaitFor(kMenuShown));
    killed = Slurp(lock().string());
    session.Send(SIGKILL);
    EXPECT_EQ(session.Finish(), kEndedBy + SIGKILL);
  }
  ASSERT_EQ(Slurp(lock().string()), killed);
  TerminalSession session(STUKEL_BINARY, folder_);
  ASSERT_TRUE(session.WaitFor(kMenuShown));
  std::optional<LockEntry> now = ParseLockEntry(Slurp(lock().string()));
  ASSERT_TRUE(now.has_value());
  EXPECT_NE(now->program, ParseLockEntry(killed)->program);
  session.Answer(kChoose, "18\r");
  EXPECT_EQ(session.Finish(), 0);
  EXPECT_EQ(session.output().find("in use"), std::string::npos);
}

}  // namespace
