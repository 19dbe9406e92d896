// Ctrl-C and hang-ups in-process: which commands leave unsaved changes, what
// Ctrl-C at a prompt leaves behind, and the recovery file. The real program
// on a terminal is in binary_test.cpp and, for large rosters, in
// interrupt_heavy_test.cpp.
#include "core/interrupt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "app/session.h"
#include "commands/load_save.h"
#include "core/roster.h"
#include "core/work_pool.h"
#include "dialogue.h"
#include "files/roster_files.h"
#include "files/save_file.h"
#include "formats/csv_format.h"
#include "formats/roster_format.h"
#include "terminal/console.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace fs = std::filesystem;

namespace {

const Student kLi("S001", "Li", 'M', "111", "wx1", "A1", 90);
const Student kWang("S002", "Wang", 'F', "222", "wx2", "A2", 85);
const std::vector<Student> kTwo = {kLi, kWang};

const std::string kAddZed = "4\nS9\nZed\nM\n1\nw\nd\n50\n000\n\n";

struct UnsavedCase {
  const char* name;
  std::vector<Student> roster;
  std::string input;  // the menu session before Exit
  bool unsaved;
};

void PrintTo(const UnsavedCase& c, std::ostream* os) {
  *os << c.name;
}

class Unsaved : public ::testing::TestWithParam<UnsavedCase> {};

TEST_P(Unsaved, AfterTheSession) {
  ScratchFolder folder;
  WriteFile("stu.txt", "header\nS7 Ann F 7 w7 d7 70\n");
  const UnsavedCase& c = GetParam();
  Outcome outcome = RunMenu(c.roster, c.input + "18\n");
  EXPECT_EQ(outcome.unsaved, c.unsaved) << outcome.output;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Unsaved,
    ::testing::Values(
        UnsavedCase{"ListingAndSearching", kTwo, "2\n\n3\nli\n000\n\n14\n\n17\n\n\n\n\n\n\n\n\n",
                    false},
        UnsavedCase{"Adding", kTwo, kAddZed, true},
        UnsavedCase{"ModifyingNothing", kTwo, "5\nli\n\n\n\n\n\n\n\n\n000\n\n", false},
        UnsavedCase{"ModifyingNothingByNumber", kTwo, "5\nli\nS001\n\n\n\n\n\n\n\n000\n\n", false},
        UnsavedCase{"ModifyingAName", kTwo, "5\nli\n\n\nLee\n\n\n\n\n\n000\n\n", true},
        UnsavedCase{"DeletingNobody", kTwo, "6\nzed\n000\n\n", false},
        UnsavedCase{"Deleting", kTwo, "6\nli\n\n000\n\n", true},
        UnsavedCase{"Sorting", kTwo, "8\n\n\n", true},
        UnsavedCase{"SortingNobody", {}, "8\n000\n\n\n", false},
        UnsavedCase{"ClearingStudents", kTwo, "15\n\n", true},
        UnsavedCase{"ClearingNothing", {}, "15\n\n", false},
        UnsavedCase{"LoadingAfterAnAdd", kTwo, kAddZed + "1\n\n\n", false},
        UnsavedCase{"SavingAfterAnAdd", kTwo, kAddZed + "16\n\n\n", false},
        UnsavedCase{"ChangingAfterASave", kTwo, "16\n\n\n" + kAddZed, true},
        UnsavedCase{"ASaveThatFails", kTwo, kAddZed + "16\nno/such/folder/x.txt\n000\n\n", true}),
    [](const ::testing::TestParamInfo<UnsavedCase>& info) { return info.param.name; });

TEST(RecoveryFileTest, NamedAfterTheRostersFileAndNeverOverAnother) {
  ScratchFolder folder;
  Roster unsaved(kTwo);
  unsaved.Matches("class.txt");
  unsaved.Add(Student("S9", "Zed", 'M', "1", "w", "d", 50));
  const std::vector<Student> roster = unsaved.ToStudents();
  EXPECT_EQ(WriteRecoveryFile(unsaved), "class.txt.save");
  EXPECT_EQ(WriteRecoveryFile(unsaved), "class.txt.save.1");
  WriteFile("class.txt.save.2", "someone else's");
  EXPECT_EQ(WriteRecoveryFile(unsaved), "class.txt.save.3");
  EXPECT_EQ(ReadFile("class.txt.save.2"), "someone else's");
  for (const char* name : {"class.txt.save", "class.txt.save.1", "class.txt.save.3"}) {
    EXPECT_EQ(ReadRoster(ReadFile(name)).ToStudents(), roster) << name;
  }
  // The last one written holds the latest changes.
  std::size_t others = 0;
  EXPECT_EQ(FindRecoveryFile("class.txt", &others), "class.txt.save.3");
  EXPECT_EQ(others, 3u);
  EXPECT_EQ(FindRecoveryFile("other.txt"), std::nullopt);
}

// A file of the user's own that was written last is named, whatever its
// number; a link or a folder that anyone may have put in a shared folder is
// no recovery file.
TEST(RecoveryFileTest, TheStartUpLoadNamesTheNewestOfTheUsersOwn) {
  struct Case {
    const char* what;
    std::vector<const char*> files;  // oldest first
    std::vector<const char*> links;
    const char* told;
    bool oneTick = false;  // all written within one tick of the clock
  } cases[] = {
      {"two hang-ups",
       {"class.txt.save", "class.txt.save.1"},
       {},
       "Warning: class.txt.save.1 holds the latest unsaved changes of 2 earlier runs;\n"
       "  load it with menu 1 to get them back.\n"},
      {"a gap filled again",
       {"class.txt.save.2", "class.txt.save.csv", "class.txt.save"},
       {},
       "Warning: class.txt.save holds the latest unsaved changes of 3 earlier runs;\n"
       "  load it with menu 1 to get them back.\n"},
      {"names that only look alike",
       {"class.txt.save", "class.txt.saved", "class.txt.save.x"},
       {},
       "Warning: class.txt.save holds unsaved changes from an earlier run;\n"
       "  load it with menu 1 to get them back.\n"},
      {"ten hang-ups within one tick",
       {"class.txt.save.9", "class.txt.save.10"},
       {},
       "Warning: class.txt.save.10 holds the latest unsaved changes of 2 earlier runs;\n"
       "  load it with menu 1 to get them back.\n",
       true},
#ifndef _WIN32
      {"a planted link", {"elsewhere.txt"}, {"class.txt.save"}, ""},
      {"a planted link beside the user's own",
       {"class.txt.save.1"},
       {"class.txt.save.2"},
       "Warning: class.txt.save.1 holds unsaved changes from an earlier run;\n"
       "  load it with menu 1 to get them back.\n"},
#endif
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    const auto then = fs::file_time_type::clock::now() - std::chrono::hours(1);
    int minutes = 0;
    for (const char* file : c.files) {
      WriteFile(file, "header\n");
      fs::last_write_time(file, then + std::chrono::minutes(c.oneTick ? 0 : minutes++));
    }
    for (const char* link : c.links) fs::create_symlink("elsewhere.txt", link);
    StreamSession streams;
    EXPECT_FALSE(LoadDefaultData(streams.session, "class.txt"));
    EXPECT_EQ(streams.errors.str(), c.told) << c.what;
  }
  ScratchFolder folder;
  fs::create_directory("class.txt.save");
  EXPECT_EQ(FindRecoveryFile("class.txt"), std::nullopt) << "a folder";
}

#ifndef _WIN32
// The recovery file holds the roster's students: no one may read it who may
// not read the roster, whatever the umask lets new files be.
TEST(RecoveryFileTest, ReadableByNoOneWhoMayNotReadTheRoster) {
  const mode_t umaskBefore = ::umask(022);
  for (fs::perms roster : {fs::perms(0600), fs::perms(0640), fs::perms(0644), fs::perms(0400)}) {
    ScratchFolder folder;
    WriteFile("class.txt", "header\n");
    fs::permissions("class.txt", roster);
    Roster unsaved(kTwo);
    unsaved.Matches("class.txt");
    ASSERT_EQ(WriteRecoveryFile(unsaved), "class.txt.save");
    EXPECT_EQ(fs::status("class.txt.save").permissions(), roster | fs::perms(0600))
        << static_cast<int>(roster);
    EXPECT_EQ(ReadRoster(ReadFile("class.txt.save")).ToStudents(), kTwo);
  }
  ::umask(077);
  ScratchFolder folder;
  WriteFile("class.txt", "header\n");
  fs::permissions("class.txt", fs::perms(0644));
  Roster unsaved(kTwo);
  unsaved.Matches("class.txt");
  ASSERT_EQ(WriteRecoveryFile(unsaved), "class.txt.save");
  EXPECT_EQ(fs::status("class.txt.save").permissions(), fs::perms(0600)) << "the umask";
  ::umask(umaskBefore);
}
#endif

TEST(RecoveryFileTest, ARosterFromNoFileGoesToTheWorkingFolder) {
  ScratchFolder folder;
  Roster unsaved(kTwo);
  EXPECT_EQ(WriteRecoveryFile(unsaved), "stukel.save");
  EXPECT_EQ(ReadRoster(ReadFile("stukel.save")).ToStudents(), kTwo);
}

TEST(RecoveryFileTest, ValuesARosterFileCannotHoldGoToCsv) {
  ScratchFolder folder;
  const Student liMing("S3", "Li Ming", 'M', "", "w", "d", 1);
  for (const char* origin : {"class.csv", "class.txt"}) {
    Roster unsaved({kLi, liMing});
    unsaved.Matches(origin);
    const std::string expected = std::string(origin) + ".save.csv";
    EXPECT_EQ(WriteRecoveryFile(unsaved), expected);
    std::optional<LoadedCsv> loaded = ReadCsvFile(expected);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->students.ToStudents(), (std::vector<Student>{kLi, liMing})) << origin;
  }
}

TEST(RecoveryFileTest, TheStartUpLoadPointsToIt) {
  ScratchFolder folder;
  StreamSession streams;
  Session& session = streams.session;
  std::ostringstream &out = streams.out, &errors = streams.errors;
  WriteFile("class.txt.save", "header\n");
  EXPECT_FALSE(LoadDefaultData(session, "class.txt"));
  EXPECT_EQ(errors.str(),
            "Warning: class.txt.save holds unsaved changes from an earlier run;\n"
            "  load it with menu 1 to get them back.\n");
  EXPECT_EQ(out.str(), "");
}

#ifndef _WIN32

const std::string kInterrupted = "\n\tInterrupted.\n" + kPause;

// Ctrl-C at a prompt inside a command leaves it as 000 would, keeping
// nothing half entered; at the pause it returns to the menu as a key does.
TEST(CtrlCTest, AtAPromptLeavesTheCommand) {
  SignalsInstalled signals;
  struct {
    const char* what;
    std::string input;
    std::string shown;
  } cases[] = {
      {"add, name", "4\nS9\n\x03\n", "\n\tInput student Name: "},
      {"add, score", "4\nS9\nZed\nM\n1\nw\nd\n\x03\n", "\n\tInput student Score: "},
      {"modify, a field", "5\nli\n\n\nLee\n\x03\n", "\n\tInput student Gender(M/F): "},
      {"delete, the number", "6\nli\n\x03\n", "or input the StudentNo.:"},
      {"search", "3\n\x03\n", "Please input information of the student: "},
  };
  for (const auto& c : cases) {
    Outcome outcome = RunMenu(kTwo, c.input + "18\n");
    EXPECT_NE(outcome.output.find(c.shown + kInterrupted + kMenu), std::string::npos)
        << c.what << ":\n"
        << outcome.output;
    EXPECT_EQ(outcome.roster, kTwo) << c.what;
    EXPECT_FALSE(outcome.unsaved) << c.what;
  }
  Outcome atPause = RunMenu(kTwo,
                            "2\n\x03"
                            "18\n");
  EXPECT_NE(atPause.output.find(kTitle + Row(kLi) + Row(kWang) + kPause + kMenu), std::string::npos)
      << atPause.output;
}

// Ctrl-C that comes on a thread of the work pool while its parts run: the
// first look of a part at its stop raises it there.
std::atomic<bool> raisedInAPart{false};
std::thread::id testThread;
bool CtrlCInAPart() {
  if (std::this_thread::get_id() != testThread && !raisedInAPart.exchange(true)) {
    std::raise(SIGINT);
  }
  return SignalPending();
}

// Ctrl-C during work on every core (a sort's spread and buckets, a load's
// parts, a listing's pieces, the walks of a search and of the statistics)
// stops every part, says so, and leaves the roster as it was; a walk stopped
// shows nothing of what it would have found.
TEST(CtrlCTest, StopsTheWorkOnEveryCore) {
  SignalsInstalled signals;
  ScratchFolder folder;
  std::vector<Student> many;
  for (int i = 0; i < 300000; ++i) {
    many.emplace_back("S" + std::to_string(i), "N" + std::to_string((i * 7919LL) % 100003), 'M',
                      "13800138001", "wx_li", "D1-101", i % 1000 / 10.0);
  }
  {
    std::string bytes;
    AppendRosterHeader(bytes);
    for (const Student& stu : many) AppendRosterRecord(bytes, stu);
    WriteFile("big.txt", bytes);  // more than 8 MB: read in parts
  }
  testThread = std::this_thread::get_id();
  const PartStopHook before = SetPartStopHook(CtrlCInAPart);
  const struct {
    const char* what;
    std::string input;
    const char* unseen = nullptr;  // what the work would have shown
  } cases[] = {
      {"sort by name", "8\n\n"},          {"sort by score", "13\nd\n"},
      {"load", "1\nbig.txt\n"},           {"list", "2\n"},
      {"search", "3\nD1-101\n", "\nS0 "}, {"statistics", "14\n", "Students: "},
  };
  for (const auto& c : cases) {
    raisedInAPart = false;
    Outcome outcome = RunMenu(many, c.input + "\n18\n");
    EXPECT_TRUE(raisedInAPart) << c.what;
    // Back at the menu, which goes on to its end.
    EXPECT_NE(outcome.output.find(kInterrupted + kMenu), std::string::npos) << c.what;
    EXPECT_EQ(outcome.status, 0) << c.what;
    EXPECT_TRUE(outcome.roster == many) << c.what;
    EXPECT_FALSE(outcome.unsaved) << c.what;
    if (c.unseen) {
      EXPECT_EQ(outcome.output.find(c.unseen), std::string::npos) << c.what;
    }
  }
  SetPartStopHook(before);
}

// Ctrl-C that comes while the roster is being written.
long WriteThenCtrlC(int descriptor, const void* data, std::size_t size) {
  std::raise(SIGINT);
  return static_cast<long>(::write(descriptor, data, size));
}

// A save stopped by Ctrl-C says so and leaves the file it would have
// replaced as it was, with no temporary file beside it.
TEST(CtrlCTest, DuringASaveKeepsTheOldFile) {
  SignalsInstalled signals;
  ScratchFolder folder;
  WriteFile("out.txt", "the old roster\n");
  std::vector<Student> many(40000, kLi);  // more than one piece of the file
  SaveSystemCalls& calls = saveSystemCalls();
  const SaveSystemCalls system = calls;
  calls.write = WriteThenCtrlC;
  Outcome outcome = RunMenu(many, "16\nout.txt\n\n18\n");
  calls = system;
  const std::string said =
      "\n\tFile out.txt opened success.\n\n\tFile out.txt saved failed.\n" + kInterrupted;
  EXPECT_NE(outcome.output.find(said), std::string::npos);
  EXPECT_EQ(ReadFile("out.txt"), "the old roster\n");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

#else

// Windows sends console events to a handler on a thread of its own.
TEST(CtrlCTest, TheConsoleEventIsNoted) {
  SignalsInstalled signals;
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
    GTEST_SKIP() << "no console to send Ctrl-C to (as under Wine with redirected streams)";
  }
  for (int i = 0; i < 100 && !SignalPending(); ++i) Sleep(10);
  if (!SignalPending()) GTEST_SKIP() << "the console event did not come (as under Wine)";
  EXPECT_THROW(Checkpoint(), Interrupted);
  EXPECT_FALSE(SignalPending());
}

// The program itself, started on a roster with its input from a pipe that
// gives the session and then nothing more, so that it waits at the menu in
// a read that never returns; its output and errors go to files.
class WaitingProgram {
 public:
  explicit WaitingProgram(const std::string& session) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The tests are built in a folder beside the program.
    const fs::path program = fs::path(self).parent_path().parent_path() / "stukel.exe";
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE input;
    EXPECT_TRUE(CreatePipe(&input, &typing_, &inherited, 0));
    SetHandleInformation(typing_, HANDLE_FLAG_INHERIT, 0);
    HANDLE output = Created(L"out.txt", inherited), errors = Created(L"errors.txt", inherited);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    std::wstring command = L"\"" + program.wstring() + L"\" stu.txt";
    PROCESS_INFORMATION child{};
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &startup, &child))
        << program;
    process_ = child.hProcess;
    CloseHandle(child.hThread);
    for (HANDLE handle : {input, output, errors}) CloseHandle(handle);
    DWORD written;
    ::WriteFile(typing_, session.data(), static_cast<DWORD>(session.size()), &written, nullptr);
  }
  ~WaitingProgram() {
    if (process_ != nullptr) {
      TerminateProcess(process_, 9);
      WaitForSingleObject(process_, INFINITE);
      CloseHandle(process_);
    }
    CloseHandle(typing_);
  }

  // Waits until the program has shown the menu's prompt times times, and a
  // moment more, for it to wait in the read that follows.
  void AwaitPrompt(int times) {
    for (int i = 0; i < 500 && Count(ReadFile("out.txt"), "Please choose:") < times; ++i) Sleep(20);
    Sleep(500);
  }

  // Delivers the console's close event as the system does, on a thread that
  // it starts in the process at the system's handler routine. False where
  // the system has no such routine to start.
  bool Close() {
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    if (routine == nullptr) return false;
    HANDLE thread =
        CreateRemoteThread(process_, nullptr, 0, routine,
                           reinterpret_cast<void*>(DWORD_PTR{CTRL_CLOSE_EVENT}), 0, nullptr);
    if (thread == nullptr) return false;
    CloseHandle(thread);
    return true;
  }

  // Whether the program ended within seconds.
  bool Ended(DWORD milliseconds) { return WaitForSingleObject(process_, milliseconds) == 0; }

 private:
  static HANDLE Created(const wchar_t* name, SECURITY_ATTRIBUTES& inherited) {
    return CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  static int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
  }

  HANDLE typing_ = nullptr;
  HANDLE process_ = nullptr;
};

// Closing the console while the program waits for a menu choice keeps the
// unsaved changes at once and ends the program, although the read it waits
// in never returns.
TEST(ConsoleCloseTest, EndsAProgramWaitingInARead) {
  const Student ann("S7", "Ann", 'F', "7", "w7", "d7", 70);
  const Student zed("S9", "Zed", 'M', "1", "w", "d", 50);
  const std::string roster = "header\r\nS7 Ann F 7 w7 d7 70\r\n";
  struct {
    const char* what;
    std::string session;
    std::vector<Student> recovered;  // empty: no recovery file
  } cases[] = {
      {"after an add", kAddZed, {ann, zed}},
      {"with nothing unsaved", "2\n\n", {}},
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    WriteFile("stu.txt", roster);
    WaitingProgram program(c.session);
    program.AwaitPrompt(2);
    if (!program.Close()) GTEST_SKIP() << "no console event can be delivered here";
    EXPECT_TRUE(program.Ended(10000)) << c.what << ": the program still waits";
    EXPECT_EQ(ReadFile("stu.txt"), roster) << c.what;
    if (c.recovered.empty()) {
      EXPECT_FALSE(fs::exists("stu.txt.save")) << c.what;
      EXPECT_EQ(ReadFile("errors.txt"), "") << c.what;
    } else {
      EXPECT_EQ(ReadRoster(ReadFile("stu.txt.save")).ToStudents(), c.recovered) << c.what;
      EXPECT_EQ(ReadFile("errors.txt"), "Unsaved changes were written to stu.txt.save.\r\n")
          << c.what;
    }
  }
}

#endif

}  // namespace
