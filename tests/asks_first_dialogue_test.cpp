// The questions asked before work is lost, byte for byte: the same input
// at a terminal, where Exit, Load and Delete ask, and piped, where the
// dialogue is what it always was. A failed save says why.
#include <gtest/gtest.h>

#include <cerrno>

#include "commands/load_save.h"
#include "core/roster.h"
#include "dialogue.h"
#include "files/save_file.h"
#include "platform/conventions.h"
#include "terminal/console.h"

namespace {

// Both students have gender F, so the query "f" in the Delete case matches the two of them, and
// each session starts with exactly these two.
const Student kAnn("S001", "Ann", 'F', "1", "w", "d", 90);
const Student kBea("S002", "Bea", 'F', "2", "w", "d", 80);

const std::string kExit = Bear(platform::kWhiteStar) + "\n\tThank you! ~~Bye~~\n\n";
// The warning of the first Exit, and the prompt again.
const std::string kExitWarning =
    "\n\tThe roster has unsaved changes: choose 16 to save them,"
    "\n\tor choose 18 again to leave without saving.\n"
    "\n\tPlease choose:";
// The 2 is the whole roster that a session starts with, Ann and Bea; a second Clear Data reports
// 0.
const std::string kCleared = "\n\tAll the 2 data has bee cleared.\n";
const std::string kFind =
    "\n\tTo delete students, we need to find them first."
    "\n\tPlease input information of the students to be deleted:";
// The two women found, and the delete prompt. (Rows need the messages,
// which are not made before main.)
std::string FoundBoth() {
  // The text stops at the prompt with no line end after it, because a case appends what its own
  // session prints next.
  return "\n" + kTitle + Row(kAnn) + Row(kBea) + "\n\tThere are 2 students with \"f\".\n" +
         "\n\tPress ENTER to delete all or input the StudentNo.:";
}

// One input and the two outputs expected for it. The name also becomes the test's name, so it must
// be unique and hold only letters, digits and underscores.
struct Case {
  const char* name;
  std::string input;
  std::string atATerminal;
  std::string piped;  // as the program has always written it
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// failures then print the name instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class AsksFirstDialogue : public ::testing::TestWithParam<Case> {};

TEST_P(AsksFirstDialogue, AsksAtATerminalOnly) {
  const Case& c = GetParam();
  ScratchFolder folder;
  // One record only, so that the piped Load reports 1 student imported, which differs from the two
  // already in the roster.
  WriteFile("stu.txt", "header\nS001 Ann F 1 w d 90\n");
  EXPECT_EQ(RunMenu({kAnn, kBea}, c.input, {.inputIsTerminal = true}).output, c.atATerminal);
  EXPECT_EQ(RunMenu({kAnn, kBea}, c.input).output, c.piped);
}

// The same lines answer different prompts in the two runs. In the Delete case, the second ENTER
// after "f" keeps the students at a terminal, so a single 18 leaves. Piped, the first ENTER has
// already deleted both, and the second is an empty query that brings the find prompt again.
INSTANTIATE_TEST_SUITE_P(
    Sessions, AsksFirstDialogue,
    ::testing::Values(
        Case{"ExitWarnsOnce", "15\n\n18\n18\n",
             kMenu + kCleared + kPause + kMenu + kExitWarning + kExit,
             kMenu + kCleared + kPause + kMenu + kExit},
        Case{"ExitWarnsAgainAfterAnythingElse", "15\n\n18\nabc\n18\n18\n",
             kMenu + kCleared + kPause + kMenu + kExitWarning +
                 "Invalid. Please choose again:" + kExitWarning + kExit,
             kMenu + kCleared + kPause + kMenu + kExit},
        Case{"ClearOfAnEmptyRosterLosesNothingAndAsksNothing", "15\n\n15\n\n18\n18\n",
             kMenu + kCleared + kPause + kMenu + "\n\tAll the 0 data has bee cleared.\n" + kPause +
                 kMenu + kExitWarning + kExit,
             kMenu + kCleared + kPause + kMenu + "\n\tAll the 0 data has bee cleared.\n" + kPause +
                 kMenu + kExit},
        Case{"LoadKeepsTheRosterOnEnter", "15\n\n1\n\n\n18\n18\n",
             kMenu + kCleared + kPause + kMenu +
                 "\n\tThe roster has unsaved changes, which loading a file would lose."
                 "\n\tInput y to load all the same, or ENTER to keep them:" +
                 kPause + kMenu + kExitWarning + kExit,
             kMenu + kCleared + kPause + kMenu + kNotice +
                 "\n\tThere is no data in the Students Kel."
                 "\n\tPress ENTER to load default file(stu.txt), or input a file name:"
                 "\n\tFile stu.txt opened success.\n"
                 "\n\tThere are 1 students imported.\n" +
                 kPause + kMenu + kExit},
        Case{"DeleteOfTwoKeepsThemOnEnter", "6\nf\n\n\n000\n\n18\n",
             kMenu + kNotice + kFind + FoundBoth() +
                 "\n\tInput y to delete these 2 students, or ENTER to keep them:"
                 "\n\tThere are 0 students deleted.\n" +
                 kNotice + kFind + kPause + kMenu + kExit,
             kMenu + kNotice + kFind + FoundBoth() + "\n\tThere are 2 students deleted.\n" +
                 kNotice + kFind + kFind + kPause + kMenu + kExit}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace

namespace {

// Fails as the system's write does, with -1 and the reason in errno, from which the expected
// message is made.
long WriteFindsTheDiskFull(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}
int SyncFails(int) {
  errno = EIO;
  return -1;
}

// A save that fails tells why on standard error, in the system's words,
// besides what the dialogue says; the old file stays.
TEST(FailedSaveTest, TellsTheSystemsReason) {
  struct Case {
    const char* name;
    SaveSystemCalls calls;
    std::string dialogue;
    std::string reason;
  };
  // Copied before anything is replaced: it is the base of each variant and what the loop puts
  // back.
  const SaveSystemCalls system = saveSystemCalls();
  SaveSystemCalls full = system, unsynced = system;
  full.write = WriteFindsTheDiskFull;
  // Writing still works here, so the save fails only once its bytes are written.
  unsynced.sync = SyncFails;
  const Case cases[] = {
      {"no such folder", system, "\n\tFile no/such/out.txt opened failed.\n",
       "stukel: cannot write no/such/out.txt: No such file or directory\n"},
      {"a full disk", full, "\n\tFile out.txt saved failed.\n",
       "stukel: cannot write out.txt: No space left on device\n"},
      {"a sync that fails", unsynced, "\n\tFile out.txt saved failed.\n",
       "stukel: cannot write out.txt: Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    WriteFile("out.txt", "old\n");
    const std::string name =
        c.dialogue.find("no/such") != std::string::npos ? "no/such/out.txt" : "out.txt";
    // A failed save asks for a name again, and 000 leaves that prompt.
    StreamSession run(name + "\n000\n");
    run.session.roster = Roster({kAnn});
    saveSystemCalls() = c.calls;
    EXPECT_FALSE(SaveDataToFile(run.session));
    // The replaced calls would outlast this case and reach later saves in the process, so they are
    // put back before the results are checked.
    saveSystemCalls() = system;
    EXPECT_NE(run.out.str().find(c.dialogue), std::string::npos) << run.out.str();
    // Compared whole, unlike the dialogue, so a second message on standard error fails the test
    // too.
    EXPECT_EQ(run.errors.str(), c.reason);
    EXPECT_EQ(ReadFile("out.txt"), "old\n");
  }
}

}  // namespace
