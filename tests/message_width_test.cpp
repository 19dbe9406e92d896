// The messages that this program adds to the dialogue it keeps (warnings,
// refusals, what Ctrl-C and a hang-up say, the command line's texts) fit a
// terminal of 80 columns with ordinary values in them, in English and in
// Chinese. Each row runs the code that writes one message, in a scratch
// folder with the files it needs, and returns what was written; the message
// is the lines of it from the one that holds the row's first words (in the
// language spoken) to the next empty line, or all of it. Every line of the
// message is measured as a terminal shows it: a tab moves to the next
// multiple of 8, other text takes its display width.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/command_line.h"
#include "app/menu.h"
#include "app/session.h"
#include "commands/load_save.h"
#include "core/messages.h"
#include "core/roster.h"
#include "core/text.h"
#include "dialogue.h"
#include "files/save_file.h"
#include "terminal/console.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "core/interrupt.h"
#endif

namespace {

constexpr std::size_t kTerminalColumns = 80;

// The columns that line takes on a terminal.
std::size_t Columns(std::string_view line) {
  std::size_t columns = 0;
  for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;
       line.remove_prefix(tab + 1)) {
    columns = (columns + DisplayWidth(line.substr(0, tab))) / 8 * 8 + 8;
  }
  return columns + DisplayWidth(line);
}

// The lines of text from the one that holds words to the next empty line;
// all lines of text when words is empty.
std::vector<std::string_view> MessageLines(std::string_view text, std::string_view words) {
  if (!words.empty()) {
    std::size_t at = text.find(words);
    if (at == std::string_view::npos) return {};
    std::size_t start = text.rfind('\n', at);
    start = start == std::string_view::npos ? 0 : start + 1;
    text = text.substr(start, text.find("\n\n", at) - start);
  }
  std::vector<std::string_view> lines;
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;
       text.remove_prefix(end + 1)) {
    lines.push_back(text.substr(0, end));
  }
  if (!text.empty()) lines.push_back(text);
  return lines;
}

// What body writes on standard error, with no input to read.
template <typename Body>
std::string Errors(Body body) {
  StreamSession streams;
  body(streams.session);
  return streams.errors.str();
}

// What the command line writes on standard output and standard error.
std::string CommandLineSays(std::vector<std::string> arguments) {
  std::istringstream in;
  std::ostringstream out;
  Console console(in, out);
  console.BindErrors(out);
  Session session(console);
  RunCommandLine(session, arguments);
  return out.str();
}

// What Load (menu 1) says of the file name holding bytes.
std::string Loads(const char* name, const std::string& bytes) {
  WriteFile(name, bytes);
  return RunCommand([](Session& s) { LoadData(s); }, {}, std::string(name) + "\n000\n").output;
}

// What the start-up load says of the file name holding bytes.
std::string LoadsAtStartUp(const char* name, const std::string& bytes) {
  WriteFile(name, bytes);
  return Errors([name](Session& session) { LoadDefaultData(session, name); });
}

const Student kLi("S001", "Li", 'M', "13800138001", "wx_li", "D1-101", 92.5);

// A write of saving that fails.
long WriteFails(int, const void*, std::size_t) {
  return -1;
}
const std::string kCsvHeader = "StuNo,Name,Gender,Phone,WeChat,Dormitory,Score\n";
const std::string kRosterHeader = "StuNo. Name Gender Phone WeChat Dormitory Score\n";

const std::string kOneStudent = kRosterHeader + "S001 Li M 13800138001 wx_li D1-101 92.5\n";

// The reader's warnings, each from a file that stops it.
const std::string kScoreNotANumber = kRosterHeader + "S001 Li M 13800138001 wx_li D1-101 abc\n";
const std::string kEndsInsideARecord = kRosterHeader + "S001 Li M 13800138001\n";
const std::string kTooFewFields = kCsvHeader + "S001,Li,M,13800138001\n";
const std::string kTooManyFields = kCsvHeader + "S001,Li,M,13800138001,wx_li,D1-101,92.5,x\n";
const std::string kEndsInsideAQuote = kCsvHeader + "S001,\"Li\n";
const std::string kGenderNotALetter =
    kRosterHeader + "S001 Li \xE6\x9C\xAA 13800138001 wx_li D1-101 92.5\n";
// Another session's lock, with a user and a host of ordinary lengths.
const std::string kAnotherSessionsLock =
    "Ann Lee (Students Kel),ann,office-pc-12,17.03.2026 10:15,stukel:1;";
const std::string kCsvGenderNotALetter = kCsvHeader + "S001,Li,\xE6\x9C\xAA,1,w,d,92.5\n";
const std::string kNoDormitory = "StuNo,Name,Gender,Phone,WeChat,Score\nS001,Li,M,1,w,90\n";

// A console whose input is a terminal, where the program asks before work
// is lost.
const Console::Options kAtATerminal = {.inputIsTerminal = true};

#ifndef _WIN32

// What the program writes on standard error when the terminal hangs up at
// the menu while the roster has unsaved changes, with the system calls of
// saving as they are or made to fail. The hang-up ends the program, so it
// runs in a child process.
std::string ErrorsAtAHangUp(bool writesFail) {
  pid_t child = ::fork();
  if (child == 0) {
    std::ofstream errors("errors.txt");
    std::istringstream in;
    std::ostringstream out;
    Console console(in, out);
    console.BindErrors(errors);
    Session session(console);
    if (writesFail) {
      saveSystemCalls().write = WriteFails;
    }
    session.roster = Roster({kLi});
    session.roster.Matches("stu.txt");
    session.roster.Add(kLi);
    InstallSignalHandlers();
    std::raise(SIGHUP);
    MenuLoop(session);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return ReadFile("errors.txt");
}

#endif

struct Message {
  const char* name;
  std::string (*written)();    // runs the code that writes the message
  std::string_view words;      // its first words; empty: all that was written
  std::string_view wordsInZh;  // the same in Chinese
};

void PrintTo(const Message& message, std::ostream* os) {
  *os << message.name;
}

const Message kMessages[] = {
    // Load and the start-up load.
    {"LoadMissesAColumn", [] { return Loads("class.csv", kNoDormitory); }, "File class.csv",
     "文件 class.csv"},
    {"LoadScoreNotANumber", [] { return Loads("stu.txt", kScoreNotANumber); }, "Warning", "警告"},
    {"LoadEndsInsideARecord", [] { return Loads("stu.txt", kEndsInsideARecord); }, "Warning",
     "警告"},
    {"LoadGenderNotALetter", [] { return Loads("stu.txt", kGenderNotALetter); }, "Warning", "警告"},
    {"LoadCsvGenderNotALetter", [] { return Loads("class.csv", kCsvGenderNotALetter); }, "Warning",
     "警告"},
    {"LoadTooFewFields", [] { return Loads("class.csv", kTooFewFields); }, "Warning", "警告"},
    {"LoadTooManyFields", [] { return Loads("class.csv", kTooManyFields); }, "Warning", "警告"},
    {"LoadEndsInsideAQuote", [] { return Loads("class.csv", kEndsInsideAQuote); }, "Warning",
     "警告"},
    {"StartUpMissesAColumn", [] { return LoadsAtStartUp("class.csv", kNoDormitory); }, "", ""},
    {"StartUpScoreNotANumber", [] { return LoadsAtStartUp("stu.txt", kScoreNotANumber); }, "", ""},
    {"StartUpEndsInsideARecord", [] { return LoadsAtStartUp("stu.txt", kEndsInsideARecord); }, "",
     ""},
    {"StartUpGenderNotALetter", [] { return LoadsAtStartUp("stu.txt", kGenderNotALetter); }, "",
     ""},
    {"StartUpTooFewFields", [] { return LoadsAtStartUp("class.csv", kTooFewFields); }, "", ""},
    {"StartUpTooManyFields", [] { return LoadsAtStartUp("class.csv", kTooManyFields); }, "", ""},
    {"StartUpEndsInsideAQuote", [] { return LoadsAtStartUp("class.csv", kEndsInsideAQuote); }, "",
     ""},
    {"StartUpFindsARecoveryFile",
     [] {
       WriteFile("stu.txt.save", kRosterHeader);
       return Errors([](Session& session) { LoadDefaultData(session, "stu.txt"); });
     },
     "", ""},
    {"StartUpFindsSeveralRecoveryFiles",
     [] {
       WriteFile("stu.txt.save", kRosterHeader);
       WriteFile("stu.txt.save.1", kRosterHeader);
       return Errors([](Session& session) { LoadDefaultData(session, "stu.txt"); });
     },
     "", ""},
    {"LoadFindsAnotherSessionsLock",
     [] {
       WriteFile(".~lock.stu.txt#", kAnotherSessionsLock);
       return Loads("stu.txt", kRosterHeader);
     },
     "is in use", "正由"},
    {"StartUpFindsAnotherSessionsLock",
     [] {
       WriteFile(".~lock.stu.txt#", kAnotherSessionsLock);
       return LoadsAtStartUp("stu.txt", kRosterHeader);
     },
     "", ""},
    // Save.
    {"SaveAsksOverAFileChangedSinceItWasLoaded",
     [] {
       WriteFile("stu.txt", kOneStudent);
       return RunCommand(
                  [](Session& session) {
                    LoadData(session);
                    WriteFile("stu.txt", kOneStudent + kOneStudent);
                    SaveDataToFile(session);
                  },
                  {}, "stu.txt\nstu.txt\n000\n")
           .output;
     },
     "File stu.txt", "文件 stu.txt"},
    {"SaveRefusesBlanks",
     [] {
       const Student liMing("S001", "Li Ming", 'M', "13800138001", "wx_li", "D1-101", 92.5);
       return RunCommand([](Session& s) { SaveDataToFile(s); }, {liMing}, "out.txt\n000\n").output;
     },
     "Student No.", "学号为"},
    {"SaveFails",
     [] {
       SaveSystemCalls& calls = saveSystemCalls();
       const SaveSystemCalls system = calls;
       calls.write = WriteFails;
       std::string output =
           RunCommand([](Session& s) { SaveDataToFile(s); }, {kLi}, "out.txt\n").output;
       calls = system;
       return output;
     },
     "saved failed", "保存失败"},
    {"SaveAsksOverAFileReadOnlyInPart",
     [] {
       WriteFile("stu.txt", kOneStudent + "S002 Li M 13800138001 wx_li D1-101 x\n");
       return RunCommand(
                  [](Session& session) {
                    LoadData(session);
                    SaveDataToFile(session);
                  },
                  {}, "stu.txt\nstu.txt\n000\n")
           .output;
     },
     "was loaded only in part", "只载入了一部分"},
    {"SaveTellsWhyItFailed",
     [] {
       StreamSession run("no/such/folder/class.csv\n000\n");
       run.session.roster = Roster({kLi});
       SaveDataToFile(run.session);
       return run.errors.str();
     },
     "", ""},
    // What a terminal asks before work is lost.
    {"ExitWithUnsavedChanges", [] { return RunMenu({kLi}, "15\n\n18\n18\n", kAtATerminal).output; },
     "The roster has unsaved changes", "名单有未保存的修改"},
    {"LoadWithUnsavedChanges",
     [] { return RunMenu({kLi}, "15\n\n1\n\n\n18\n18\n", kAtATerminal).output; },
     "The roster has unsaved changes", "名单有未保存的修改"},
    {"ClearWithUnsavedChanges",
     [] { return RunMenu({kLi}, "7\n\n\n15\n\n\n18\n18\n", kAtATerminal).output; },
     "The roster has unsaved changes", "名单有未保存的修改"},
    {"DeleteOfSeveral",
     [] {
       return RunMenu({kLi, kLi}, "6\nLi\n\n\n000\n\n18\n", kAtATerminal).output;
     },
     "Input y to delete", "输入 y 删除"},
    {"DeleteOfSeveralByNumber",
     [] {
       return RunMenu({kLi, kLi}, "6\nLi\nS001\n\n000\n\n18\n", kAtATerminal).output;
     },
     "students have StudentNo.", "名学生的学号是"},
#ifndef _WIN32
    // Ctrl-C and hang-ups.
    {"CtrlCStopsACommand",
     [] {
       SignalsInstalled signals;
       return RunMenu({kLi}, "4\n\x03\n18\n").output;
     },
     "Interrupted.", "已中断"},
    {"CtrlCAtTheMenuWithUnsavedChanges",
     [] {
       SignalsInstalled signals;
       return RunMenu({kLi},
                      "15\n\n\x03"
                      "18\n")
           .output;
     },
     "The roster has unsaved changes", "名单有未保存的修改"},
    {"CtrlCStopsTheStartUpLoad",
     [] {
       SignalsInstalled signals;
       WriteFile("stu.txt", kRosterHeader);
       return Errors([](Session& session) {
         std::raise(SIGINT);
         RunProgram(session, "stu.txt");
       });
     },
     "Warning", "警告"},
    {"HangUpWritesARecoveryFile", [] { return ErrorsAtAHangUp(false); }, "", ""},
    {"HangUpCannotWriteARecoveryFile", [] { return ErrorsAtAHangUp(true); }, "", ""},
#endif
    // The command line.
    {"Usage", [] { return CommandLineSays({"--help"}); }, "", ""},
    {"Version", [] { return CommandLineSays({"--version"}); }, "", ""},
    {"UnknownOption", [] { return CommandLineSays({"--colour"}); }, "", ""},
    {"OptionWithAValue", [] { return CommandLineSays({"--help=all"}); }, "", ""},
    {"ExtraArgument",
     [] {
       return CommandLineSays({"class.txt", "stu.txt"});
     },
     "", ""},
    {"RosterCannotOpen", [] { return CommandLineSays({"missing.txt"}); }, "", ""},
    {"RosterMissesAColumn",
     [] {
       WriteFile("class.csv", kNoDormitory);
       return CommandLineSays({"class.csv"});
     },
     "", ""},
};

class MessageWidth : public ::testing::TestWithParam<std::tuple<Message, Language>> {};

TEST_P(MessageWidth, FitsEightyColumns) {
  ScratchFolder folder;
  const auto& [message, language] = GetParam();
  std::optional<SpeakingChinese> chinese;
  if (language == Language::Chinese) chinese.emplace();
  const std::string written = message.written();
  const std::string_view words = language == Language::Chinese ? message.wordsInZh : message.words;
  const std::vector<std::string_view> lines = MessageLines(written, words);
  ASSERT_FALSE(lines.empty()) << "no message with \"" << words << "\" in:\n" << written;
  for (std::string_view line : lines) {
    EXPECT_LE(Columns(line), kTerminalColumns) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Messages, MessageWidth,
                         ::testing::Combine(::testing::ValuesIn(kMessages),
                                            ::testing::Values(Language::English,
                                                              Language::Chinese)),
                         [](const ::testing::TestParamInfo<std::tuple<Message, Language>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Language::Chinese ? "InChinese" : "");
                         });

TEST(MessageWidthTest, TabsMoveToTheNextMultipleOfEight) {
  EXPECT_EQ(Columns(""), 0u);
  EXPECT_EQ(Columns("\tWarning"), 15u);
  EXPECT_EQ(Columns("1234567\tx"), 9u);
  EXPECT_EQ(Columns("12345678\tx"), 17u);
  EXPECT_EQ(Columns("\xE5\xAD\xA6\xE7\x94\x9F\tx"), 9u);  // two wide characters
}

}  // namespace
