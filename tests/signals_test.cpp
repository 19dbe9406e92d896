// Ctrl-C, hang-ups and terminations of the real program on a terminal:
// Ctrl-C stops a command and the program goes on, or at the menu ends it
// (warning once about unsaved changes); a hang-up or a termination writes
// the unsaved changes to a recovery file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "roster_format.h"
#include "terminal_session.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEnter = "\r";
constexpr std::string_view kCtrlC = "\x03";
constexpr std::string_view kChoose = "Please choose:";
constexpr std::string_view kPauseText = "PRESS ANY KEY TO RETURN TO THE MENU.";
constexpr std::string_view kUnsaved =
    "The roster has unsaved changes: choose 16 to save them,\r\n"
    "\tor press Ctrl-C again to leave without saving.";
constexpr int kEndedBy = 128;  // a shell's status for a program that a signal ended

class SignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("stukel-signals-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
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

  fs::path folder_;
};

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

  // The next start points to it; with nothing unsaved a termination writes
  // nothing.
  TerminalSession session(STUKEL_BINARY, folder_);
  EXPECT_TRUE(
      session.WaitFor("Warning: stu.txt.save holds unsaved changes from an earlier run;\r\n"
                      "  load it with menu 1 to get them back."));
  ASSERT_TRUE(session.WaitFor(kChoose));
  session.Send(SIGTERM);
  EXPECT_EQ(session.Finish(), kEndedBy + SIGTERM);
  EXPECT_FALSE(fs::exists(folder_ / "stu.txt.save.2"));
}

}  // namespace
