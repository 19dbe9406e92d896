// Nothing a user did is lost without their word, on a terminal: Exit with
// unsaved changes warns once, Load and Clear Data ask before they throw the
// changes away, a Delete of several students at once asks, and the
// start-up's warnings are told again under the first menu box. The same
// answers piped are taken as they always were. In every session, a save
// over a file that a load read only in part asks first, and a failed save
// tells why on standard error.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/roster_format.h"
#include "process.h"
#include "terminal_session.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFindPrompt = "information of the students to be deleted:";
constexpr std::string_view kDeletePrompt = "Press ENTER to delete all or input the StudentNo.:";
constexpr std::string_view kExitWarning =
    "The roster has unsaved changes: choose 16 to save them,\r\n"
    "\tor choose 18 again to leave without saving.";
// A question's last line is the prompt, which the line editor draws.
constexpr std::string_view kLoadQuestion = "Input y to load all the same, or ENTER to keep them:";
constexpr std::string_view kClearQuestion =
    "Input y to clear it all the same, or ENTER to keep them:";
constexpr std::string_view kLoadPrompt = "Press ENTER to load default file(stu.txt)";
constexpr std::string_view kSavePrompt = "or input a file name:";
constexpr std::string_view kInPartQuestion =
    "Input y to save all the same, or ENTER to choose another name:";
constexpr std::string_view kBye = "Thank you! ~~Bye~~";
constexpr int kEndedBy = 128;  // a shell's status for a program that a signal ended

// Ann and Bea are the women; Cid and Dan share the number S003.
const std::string kRoster =
    "StuNo. Name Gender Phone WeChat Dormitory Score\n"
    "S001 Ann F 1 w d 90\n"
    "S002 Bea F 2 w d 80\n"
    "S003 Cid M 3 w d 70\n"
    "S003 Dan M 4 w d 60\n";

class AsksFirstTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = FreshTestFolder("asks");
    std::ofstream(folder_ / "stu.txt", std::ios::binary) << kRoster;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The names of the students in the roster file name.
  std::vector<std::string> Names(const std::string& name) const {
    std::vector<std::string> names;
    for (const StudentView& stu : ReadRoster(Slurp((folder_ / name).string()))) {
      names.emplace_back(stu.getName());
    }
    return names;
  }

  // Deletes Ann, one student, which asks nothing: the roster has unsaved
  // changes after. Back at the menu.
  static void DeleteAnn(TerminalSession& session) {
    session.Answer(kChoose, "6\r");
    session.Answer(kFindPrompt, "Ann\r");
    session.Answer(kDeletePrompt, kEnter);
    EXPECT_TRUE(session.WaitFor("There are 1 students deleted."));
    session.Answer(kFindPrompt, "000\r");
    session.Answer(kPauseText, kEnter);
  }

  // The number of students in the roster, as Statistics tells it.
  static void ExpectStudents(TerminalSession& session, int students) {
    session.Answer(kChoose, "14\r");
    EXPECT_TRUE(session.WaitFor("Students: " + std::to_string(students) + "\r\n"));
    session.Answer(kPauseText, kEnter);
  }

  // Runs the program with input piped and its output to a file; returns
  // what it wrote on standard output, and its status in status.
  std::string Piped(const std::string& input, int& status,
                    std::vector<std::string> arguments = {}) const {
    std::ofstream(folder_ / "in.txt", std::ios::binary) << input;
    const pid_t child =
        Spawn(STUKEL_BINARY, arguments, folder_.string(), (folder_ / "in.txt").string(),
              (folder_ / "out.txt").string(), (folder_ / "errors.txt").string());
    status = WaitFor(child, std::chrono::seconds(20)).value_or(-1);
    return Slurp((folder_ / "out.txt").string());
  }

  fs::path folder_;
};

TEST_F(AsksFirstTest, ExitWithUnsavedChangesWarnsOnceAndASecondLeaves) {
  {
    TerminalSession session(STUKEL_BINARY, folder_);
    session.Answer(kChoose, "18\r");  // nothing to lose
    EXPECT_EQ(session.Finish(), 0);
    EXPECT_NE(session.output().find(kBye), std::string::npos);
  }
  TerminalSession session(STUKEL_BINARY, folder_);
  DeleteAnn(session);
  session.Answer(kChoose, "18\r");
  ASSERT_TRUE(session.WaitFor(kExitWarning));
  // Only the prompt again, not the menu box; another command in between
  // clears the warning.
  session.Answer(kChoose, "14\r");
  EXPECT_EQ(session.output().find(kMenuShown, session.output().find(kExitWarning)),
            std::string::npos);
  session.Answer(kPauseText, kEnter);
  session.Answer(kChoose, "18\r");
  ASSERT_TRUE(session.WaitFor(kExitWarning));
  session.Answer(kChoose, "18\r");
  EXPECT_EQ(session.Finish(), 0);
  EXPECT_NE(session.output().find(kBye), std::string::npos);
  EXPECT_EQ(Names("stu.txt"), (std::vector<std::string>{"Ann", "Bea", "Cid", "Dan"}));
}

TEST_F(AsksFirstTest, LoadAndClearAskBeforeUnsavedChangesAreLost) {
  struct Case {
    const char* what;
    std::string_view choice, question, answer;
    int studentsAfter;
  } cases[] = {
      {"Load, ENTER", "1\r", kLoadQuestion, kEnter, 3},
      {"Load, another answer", "1\r", kLoadQuestion, "n\r", 3},
      {"Load, y", "1\r", kLoadQuestion, "y\r", 4},
      {"Clear, ENTER", "15\r", kClearQuestion, kEnter, 3},
      {"Clear, y", "15\r", kClearQuestion, "y\r", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalSession session(STUKEL_BINARY, folder_);
    DeleteAnn(session);
    session.Answer(kChoose, c.choice);
    EXPECT_TRUE(session.WaitFor(
        c.choice == "1\r" ? "The roster has unsaved changes, which loading a file would lose."
                          : "The roster has unsaved changes, which clearing it would lose."));
    session.Answer(c.question, c.answer);
    if (c.choice == "1\r" && c.answer == "y\r") {
      session.Answer(kLoadPrompt, kEnter);
      EXPECT_TRUE(session.WaitFor("There are 4 students imported."));
    }
    session.Answer(kPauseText, kEnter);
    if (c.studentsAfter > 0) ExpectStudents(session, c.studentsAfter);
    session.Answer(kChoose, "18\r");
    if (c.studentsAfter != 4) session.Answer(kChoose, "18\r");  // still unsaved
    EXPECT_EQ(session.Finish(), 0);
    const bool prompted = session.output().find(kLoadPrompt) != std::string::npos;
    EXPECT_EQ(prompted, c.choice == "1\r" && c.answer == "y\r");
  }
  // Without unsaved changes nothing is asked; after Clear Data the roster
  // is empty but changed, and the load that Show All starts asks.
  TerminalSession session(STUKEL_BINARY, folder_);
  session.Answer(kChoose, "15\r");
  EXPECT_TRUE(session.WaitFor("All the 4 data has bee cleared."));
  session.Answer(kPauseText, kEnter);
  session.Answer(kChoose, "2\r");
  session.Answer(kLoadQuestion, kEnter);
  session.Answer(kPauseText, kEnter);
  session.Answer(kChoose, "1\r");
  session.Answer(kLoadQuestion, "y\r");
  session.Answer(kLoadPrompt, kEnter);
  EXPECT_TRUE(session.WaitFor("There are 4 students imported."));
  session.Answer(kPauseText, kEnter);
  session.Answer(kChoose, "1\r");  // loaded: nothing to lose
  session.Answer(kLoadPrompt, "000\r");
  session.Answer(kPauseText, kEnter);
  session.Answer(kChoose, "18\r");
  EXPECT_EQ(session.Finish(), 0);
  EXPECT_EQ(session.output().find("clearing it would lose"), std::string::npos);
  const std::size_t loaded = session.output().find("There are 4 students imported.");
  EXPECT_EQ(session.output().find("Input y to load", loaded), std::string::npos);
}

TEST_F(AsksFirstTest, ADeleteOfSeveralStudentsAsks) {
  struct Case {
    const char* what;
    std::string_view query, choice;  // at the find and the delete prompts
    std::string_view question;       // nothing when none is asked
    std::string_view answer;
    std::string_view told;
    std::vector<std::string> left;
  } cases[] = {
      {"all, ENTER",
       "f\r",
       kEnter,
       "Input y to delete these 2 students, or ENTER to keep them:",
       kEnter,
       "There are 0 students deleted.",
       {"Ann", "Bea", "Cid", "Dan"}},
      {"all, y",
       "f\r",
       kEnter,
       "Input y to delete these 2 students, or ENTER to keep them:",
       "y\r",
       "There are 2 students deleted.",
       {"Cid", "Dan"}},
      {"a shared number, ENTER",
       "Cid\r",
       "S003\r",
       "Input y to delete them all, or ENTER to keep them:",
       kEnter,
       "There are 0 students deleted with StudentNo.: S003",
       {"Ann", "Bea", "Cid", "Dan"}},
      {"a shared number, y",
       "Cid\r",
       "S003\r",
       "Input y to delete them all, or ENTER to keep them:",
       "Y\r",
       "There are 2 students deleted with StudentNo.: S003",
       {"Ann", "Bea"}},
      {"one student",
       "Cid\r",
       kEnter,
       "",
       "",
       "There are 1 students deleted.",
       {"Ann", "Bea", "Dan"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalSession session(STUKEL_BINARY, folder_);
    session.Answer(kChoose, "6\r");
    session.Answer(kFindPrompt, c.query);
    session.Answer(kDeletePrompt, c.choice);
    if (c.choice == "S003\r") {
      EXPECT_TRUE(session.WaitFor("2 students have StudentNo.: S003.\r\n"));
    }
    if (!c.question.empty()) session.Answer(c.question, c.answer);
    EXPECT_TRUE(session.WaitFor(c.told)) << session.output();
    session.Answer(kFindPrompt, "000\r");
    session.Answer(kPauseText, kEnter);
    session.Answer(kChoose, "16\r");
    session.Answer(kSavePrompt, "left.txt\r");
    session.Answer(kPauseText, kEnter);
    session.Answer(kChoose, "18\r");
    EXPECT_EQ(session.Finish(), 0);
    EXPECT_EQ(Names("left.txt"), c.left);
    if (c.question.empty()) {
      EXPECT_EQ(session.output().find("Input y"), std::string::npos);
    }
  }
}

// A hang-up or Ctrl-C at a new question acts as at any prompt of a command.
TEST_F(AsksFirstTest, CtrlCAndAHangUpAtAQuestionActAsAtAnyPrompt) {
  {
    TerminalSession session(STUKEL_BINARY, folder_);
    DeleteAnn(session);
    session.Answer(kChoose, "6\r");
    session.Answer(kFindPrompt, "S003\r");
    session.Answer(kDeletePrompt, kEnter);
    session.Answer("Input y to delete these 2 students", "\x03");
    EXPECT_TRUE(session.WaitFor("\tInterrupted.\r\n"));
    session.Answer(kPauseText, kEnter);
    ExpectStudents(session, 3);
    session.Answer(kChoose, "15\r");
    session.Answer(kClearQuestion, "\x03");
    EXPECT_TRUE(session.WaitFor("\tInterrupted.\r\n"));
    session.Answer(kPauseText, kEnter);
    ExpectStudents(session, 3);
    session.Answer(kChoose, "1\r");
    session.Answer(kLoadQuestion, "");
    session.Send(SIGHUP);
    EXPECT_EQ(session.Finish(), kEndedBy + SIGHUP);
  }
  EXPECT_EQ(Names("stu.txt.save"), (std::vector<std::string>{"Bea", "Cid", "Dan"}));
}

// The same answers piped: no question, as before; the first Exit leaves.
TEST_F(AsksFirstTest, PipedAnswersAreTakenAsBefore) {
  int status = -1;
  const std::string output = Piped(
      "6\nf\n\n000\n\n"        // both women go at once
      "16\nleft.txt\n\n"       // saved
      "6\nCid\nS003\n000\n\n"  // both students numbered S003 go at once
      "15\n\n"                 // the changed roster, empty now, is cleared
      "2\n\n\n"                // Show All starts a load of stu.txt, then the pause
      "6\nCid\n\n000\n\n"      // a change, which the Exit throws away
      "18\n",
      status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Names("left.txt"), (std::vector<std::string>{"Cid", "Dan"}));
  EXPECT_EQ(output.find("Input y"), std::string::npos) << output;
  EXPECT_EQ(output.find("unsaved"), std::string::npos) << output;
  for (std::string_view said :
       {"input the StudentNo.:\n\tThere are 2 students deleted.\n",
        "input the StudentNo.:\n\tThere are 2 students deleted with StudentNo.: S003\n",
        "\n\tAll the 0 data has bee cleared.\n",
        "\n\tThere is no data in the Students Kel.\n\tPress ENTER to load default file",
        "\n\tPlease choose:\n\n\t                   .--."}) {
    EXPECT_NE(output.find(said), std::string::npos) << said << " in:\n" << output;
  }
  EXPECT_EQ(Names("stu.txt"), (std::vector<std::string>{"Ann", "Bea", "Cid", "Dan"}));
}

TEST_F(AsksFirstTest, StartUpWarningsAreToldAgainUnderTheFirstMenuBox) {
  const std::string warning = "Warning: stu.txt.save holds unsaved changes from an earlier run;";
  std::ofstream(folder_ / "stu.txt.save") << kRoster;
  {
    TerminalSession session(STUKEL_BINARY, folder_);
    ASSERT_TRUE(session.WaitFor(warning));
    ASSERT_TRUE(session.WaitFor(kMenuShown));
    ASSERT_TRUE(session.WaitFor(warning));
    session.Answer(kChoose, "2\r");
    session.Answer(kPauseText, kEnter);
    session.Answer(kChoose, "18\r");
    EXPECT_EQ(session.Finish(), 0);
    EXPECT_EQ(session.output().find(warning, session.output().find(kMenuShown) + 1),
              session.output().rfind(warning))
        << "told twice, not again under a later menu box";
  }
  fs::remove(folder_ / "stu.txt.save");
  {
    TerminalSession session(STUKEL_BINARY, folder_);
    session.Answer(kChoose, "18\r");
    EXPECT_EQ(session.Finish(), 0);
    EXPECT_EQ(session.output().find("Warning"), std::string::npos);
  }
  // Piped: told once, at the start, on standard error.
  std::ofstream(folder_ / "stu.txt.save") << kRoster;
  int status = -1;
  Piped("18\n", status);
  EXPECT_EQ(status, 0);
  const std::string errors = Slurp((folder_ / "errors.txt").string());
  EXPECT_EQ(errors.find(warning), 0u) << errors;
  EXPECT_EQ(errors.find(warning, 1), std::string::npos) << errors;
}

// Files that a load read only in part: a bad score, a file that ends inside
// a record. A save over that file asks, in a piped session too; a save to
// another name does not.
TEST_F(AsksFirstTest, ASaveOverAFileReadOnlyInPartAsks) {
  const std::string head = "StuNo. Name Gender Phone WeChat Dormitory Score\nS001 Ann F 1 w d 90\n";
  struct File {
    const char* what;
    std::string bytes;
  } files[] = {
      {"a bad score", head + "S002 Bea F 2 w d x\nS003 Cid M 3 w d 70\n"},
      {"a cut file", head + "S002 Bea F 2"},
  };
  struct Answer {
    std::string_view keys;
    bool overwritten;
  } answers[] = {{"y\r", true}, {kEnter, false}, {"000\r", false}};
  for (const File& file : files) {
    for (const Answer& answer : answers) {
      SCOPED_TRACE(std::string(file.what) + ", answer " + std::string(answer.keys));
      std::ofstream(folder_ / "stu.txt", std::ios::binary) << file.bytes;
      TerminalSession session(STUKEL_BINARY, folder_);
      session.Answer(kChoose, "16\r");
      session.Answer(kSavePrompt, "stu.txt\r");
      EXPECT_TRUE(
          session.WaitFor("File stu.txt was loaded only in part: saving over it would\r\n"
                          "\tremove the students after where the load stopped."));
      session.Answer(kInPartQuestion, answer.keys);
      if (answer.keys == kEnter) {
        session.Answer(kSavePrompt, "other.txt\r");  // another name: not asked
        EXPECT_TRUE(session.WaitFor("There are 1 students saved to file: other.txt."));
      }
      session.Answer(kPauseText, kEnter);
      if (answer.overwritten) {  // saved whole now: asked no more
        session.Answer(kChoose, "16\r");
        session.Answer(kSavePrompt, "stu.txt\r");
        EXPECT_TRUE(session.WaitFor("There are 1 students saved to file: stu.txt."));
        session.Answer(kPauseText, kEnter);
      }
      session.Answer(kChoose, "18\r");
      EXPECT_EQ(session.Finish(), 0);
      EXPECT_EQ(Slurp((folder_ / "stu.txt").string()) == file.bytes, !answer.overwritten);
      EXPECT_EQ(session.output().find(kInPartQuestion), session.output().rfind(kInPartQuestion));
    }
  }
  // Piped, by another name of the file: asked, and answered by the script.
  std::ofstream(folder_ / "stu.txt", std::ios::binary) << files[0].bytes;
  fs::create_hard_link(folder_ / "stu.txt", folder_ / "link.txt");
  int status = -1;
  const std::string output = Piped("16\nlink.txt\n000\n\n16\nlink.txt\ny\n\n18\n", status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(output.find("File link.txt was loaded only in part"), std::string::npos) << output;
  EXPECT_EQ(Names("stu.txt"), std::vector<std::string>{"Ann"});
}

// A save that fails tells why in the system's words, in every session.
TEST_F(AsksFirstTest, AFailedSaveTellsWhyOnStandardError) {
  int status = -1;
  const std::string output = Piped("16\n/no/such/dir/class.csv\n000\n\n18\n", status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(output.find("\n\tFile /no/such/dir/class.csv opened failed.\n"), std::string::npos);
  EXPECT_EQ(Slurp((folder_ / "errors.txt").string()),
            "stukel: cannot write /no/such/dir/class.csv: No such file or directory\n");
  TerminalSession session(STUKEL_BINARY, folder_);
  session.Answer(kChoose, "16\r");
  session.Answer(kSavePrompt, "/no/such/dir/class.csv\r");
  EXPECT_TRUE(session.WaitFor("opened failed.\r\n"));
  EXPECT_TRUE(session.WaitFor(
      "stukel: cannot write /no/such/dir/class.csv: No such file or directory\r\n"));
  session.Answer(kSavePrompt, "000\r");
  session.Answer(kPauseText, kEnter);
  session.Answer(kChoose, "18\r");
  EXPECT_EQ(session.Finish(), 0);
}

}  // namespace
