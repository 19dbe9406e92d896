// The platform's interfaces that dialogues reach only in part: a file's
// identity and state, a file read as it is, and the user, the host and its
// processes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "dialogue.h"
#include "formats/roster_format.h"
#include "platform/file_state.h"
#include "platform/files.h"
#include "platform/host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#endif

namespace fs = std::filesystem;
using platform::FileState;

namespace {

FileState StateOf(const std::string& name) {
  std::optional<FileState> state = platform::StateOfNamedFile(name);
  EXPECT_TRUE(state.has_value()) << name;
  return state.value_or(FileState{});
}

TEST(FileStateTest, ANameAndItsOpenDescriptorGiveOneState) {
  ScratchFolder folder;
  WriteFile("stu.txt", "Ann\n");
  const int descriptor = platform::OpenToRead("stu.txt");
  ASSERT_GE(descriptor, 0);
  std::optional<FileState> open = platform::StateOfOpenFile(descriptor);
  platform::CloseFile(descriptor);
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(*open, StateOf("stu.txt"));
  EXPECT_EQ(open->size, 4u);
}

TEST(FileStateTest, EveryNameOfAFileIsThatFileAndNoOther) {
  ScratchFolder folder;
  WriteFile("stu.txt", "Ann\n");
  WriteFile("other.txt", "Ann\n");
  EXPECT_NE(StateOf("other.txt").identity, StateOf("stu.txt").identity);
  std::error_code error;
  fs::create_hard_link("stu.txt", "linked.txt", error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  EXPECT_EQ(StateOf("linked.txt").identity, StateOf("stu.txt").identity);
#ifndef _WIN32  // symbolic links on Windows need a right that users lack
  fs::create_symlink("stu.txt", "symbolic.txt");
  EXPECT_EQ(StateOf("symbolic.txt"), StateOf("stu.txt"));
#endif
}

TEST(FileStateTest, AFileThatIsNotThereHasNone) {
  ScratchFolder folder;
  errno = 0;
  EXPECT_FALSE(platform::StateOfNamedFile("missing.txt").has_value());
  EXPECT_EQ(errno, ENOENT);
}

// What a second look finds after the file was changed in one way or another
// between the looks.
TEST(FileStateTest, ASecondLookSeesEveryChange) {
  struct Case {
    const char* what;
    void (*change)();
    bool sameState;
    bool sameFile;
  } cases[] = {
      {"untouched", [] {}, true, true},
      {"written longer", [] { WriteFile("stu.txt", "Ann\nBob\n"); }, false, true},
      {"cut", [] { WriteFile("stu.txt", "A\n"); }, false, true},
      {"replaced by a rename",
       [] {
         WriteFile("new.txt", "Bob\n");
         fs::rename("new.txt", "stu.txt");
       },
       false, false},
#ifndef _WIN32  // Windows keeps no time that a rewrite moves and a program cannot put back
      {"rewritten at its size, its time put back",
       [] {
         const fs::file_time_type written = fs::last_write_time("stu.txt");
         WriteFile("stu.txt", "Bob\n");
         fs::last_write_time("stu.txt", written);
       },
       false, true},
#endif
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    WriteFile("stu.txt", "Ann\n");
    const FileState before = StateOf("stu.txt");
    // The system's clock for file times may move in steps of some
    // milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    c.change();
    const FileState after = StateOf("stu.txt");
    EXPECT_EQ(after == before, c.sameState) << c.what;
    EXPECT_EQ(after.identity == before.identity, c.sameFile) << c.what;
  }
}

// What anyone may put at a name in a shared folder: only a file of its own
// is read, without following a link or waiting for a pipe's writer.
TEST(FilesTest, APlainFileIsReadAndNothingElse) {
  ScratchFolder folder;
  WriteFile("lock", "Ann;");
  fs::create_directory("folder");
  int descriptor = platform::OpenPlainFileToRead("lock");
  ASSERT_GE(descriptor, 0);
  char bytes[8] = {};
  EXPECT_EQ(platform::ReadSome(descriptor, bytes, sizeof bytes), 4);
  platform::CloseFile(descriptor);
  EXPECT_LT(platform::OpenPlainFileToRead("folder"), 0);
  errno = 0;
  EXPECT_LT(platform::OpenPlainFileToRead("missing"), 0);
  EXPECT_EQ(errno, ENOENT);
#ifndef _WIN32  // symbolic links on Windows need a right that users lack
  fs::create_symlink("lock", "link");
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  EXPECT_LT(platform::OpenPlainFileToRead("link"), 0);
  EXPECT_LT(platform::OpenPlainFileToRead("pipe"), 0);
#endif
}

TEST(HostTest, SystemTextsGoToUtf8AndBack) {
  EXPECT_EQ(platform::Utf8FromSystemText("Ann Lee"), "Ann Lee");
  EXPECT_EQ(platform::SystemTextFromUtf8("Ann Lee"), "Ann Lee");
  const std::string login = platform::LoginName();
  EXPECT_EQ(platform::SystemTextFromUtf8(platform::Utf8FromSystemText(login)), login);
}

#ifdef _WIN32

// A file's name is text in the console's code page, as the command line and
// typed answers give it, whatever the ANSI code page: with the console in
// UTF-8, a name in Chinese opens, loads, is looked at and removed as its own
// file. Without a console (Wine under ctest has none) the ANSI code page is
// the texts' code page, and a name in it does the same.
TEST(FileNamesTest, NamesInTheTextsCodePageNameTheirFiles) {
  ScratchFolder folder;
  const UINT before = GetConsoleCP();
  const bool utf8 = before != 0 && SetConsoleCP(CP_UTF8);
  const std::wstring wide = utf8 ? L"\u540d\u5355.txt" : L"caf\u00e9.txt";
  const std::string name = platform::NameOf(fs::path(wide));
  if (utf8) {
    EXPECT_EQ(name, "\xE5\x90\x8D\xE5\x8D\x95.txt");
  }
  EXPECT_EQ(platform::PathOf(name), fs::path(wide));
  if (FILE* file = _wfopen(wide.c_str(), L"wb")) {
    std::fputs("header\nS1 Li M 1 w d 90\n", file);
    std::fclose(file);
  }
  std::optional<LoadedRoster> loaded = ReadRosterFile(name);
  EXPECT_TRUE(loaded.has_value() && loaded->students.size() == 1);
  EXPECT_TRUE(platform::StateOfNamedFile(name).has_value());
  EXPECT_EQ(platform::RemoveFile(name), 0);
  EXPECT_FALSE(fs::exists(wide));
  if (utf8) SetConsoleCP(before);
}

#endif

TEST(HostTest, ThisProcessLivesAndIdsOfNoProcessDoNot) {
  EXPECT_TRUE(platform::ProcessIsAlive(platform::ProcessId()));
  EXPECT_FALSE(platform::ProcessIsAlive(0));
  EXPECT_FALSE(platform::ProcessIsAlive(-1));
}

// A process that has ended is gone, also while its id is still held (by its
// parent, before it is waited for, on Windows by a handle).
TEST(HostTest, AProcessThatEndedIsGone) {
#ifdef _WIN32
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=-*";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &startup, &child));
  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  EXPECT_FALSE(platform::ProcessIsAlive(static_cast<int>(child.dwProcessId)));
  CloseHandle(child.hProcess);
#else
  int release[2];
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char byte;
    ::close(release[1]);
    [[maybe_unused]] ssize_t got = ::read(release[0], &byte, 1);  // until the parent lets go
    ::_exit(0);
  }
  ::close(release[0]);
  EXPECT_TRUE(platform::ProcessIsAlive(child));
  ::close(release[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_FALSE(platform::ProcessIsAlive(child));
#endif
}

// A process is told apart from a later one of its id: this one runs under
// its own mark, and under another start time (or boot) it is gone. Where
// its mark tells of a place this process cannot look into, or there is no
// mark, nothing can be told.
TEST(HostTest, AMarkTellsAProcessFromALaterOneOfItsId) {
  const int self = platform::ProcessId();
  const std::string mark = platform::ProcessMark();
  EXPECT_EQ(platform::LifeOfProcess(self, "no mark of ours"), platform::ProcessLife::Unknown);
  EXPECT_EQ(platform::LifeOfProcess(0, mark), platform::ProcessLife::Gone);
  EXPECT_EQ(mark.find_first_of(",;\\:"), std::string::npos) << mark;
#if defined(__linux__) || defined(_WIN32)
  ASSERT_FALSE(mark.empty());
  EXPECT_EQ(platform::LifeOfProcess(self, mark), platform::ProcessLife::Running);
  EXPECT_EQ(platform::LifeOfProcess(self, mark + "1"), platform::ProcessLife::Gone);
#endif
#ifdef __linux__
  const std::size_t first = mark.find('/'), second = mark.find('/', first + 1);
  const std::string boot = mark.substr(0, first),
                    space = mark.substr(first + 1, second - first - 1);
  const std::string start = mark.substr(second + 1);
  EXPECT_EQ(platform::LifeOfProcess(self, "another-boot/" + space + "/" + start),
            platform::ProcessLife::Gone);
  EXPECT_EQ(platform::LifeOfProcess(self, boot + "/1/" + start), platform::ProcessLife::Unknown);
  EXPECT_EQ(platform::LifeOfProcess(self, ""), platform::ProcessLife::Unknown);
#endif
}

TEST(HostTest, TheUserAndTheHostHaveNames) {
  EXPECT_FALSE(platform::LoginName().empty());
  EXPECT_FALSE(platform::HostName().empty());
  // Only the first field of a comment such as "Ann Lee,Room 1,555-0100".
  EXPECT_EQ(platform::UserFullName().find(','), std::string::npos);
}

// Sets the time zone while it lives: the name and offset in the form that
// the TZ variable takes on both systems.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* before = std::getenv("TZ")) before_ = before;
    Set(zone);
  }
  ~TimeZone() { Set(before_ ? before_->c_str() : nullptr); }

 private:
  static void Set(const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone != nullptr ? zone : "");
    _tzset();
#else
    if (zone != nullptr) {
      ::setenv("TZ", zone, 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
#endif
  }
  std::optional<std::string> before_;
};

TEST(HostTest, LocalTimeIsTheZonesTime) {
  TimeZone zone("CST-8");  // eight hours east of Greenwich, no summer time
  struct {
    std::time_t when;
    int year, month, day, hour, minute;
  } cases[] = {
      {0, 1970, 1, 1, 8, 0},
      {1700000000, 2023, 11, 15, 6, 13},  // 22:13:20 the evening before at Greenwich
  };
  for (const auto& c : cases) {
    std::optional<std::tm> local = platform::LocalTime(c.when);
    ASSERT_TRUE(local.has_value()) << c.when;
    EXPECT_EQ(local->tm_year + 1900, c.year) << c.when;
    EXPECT_EQ(local->tm_mon + 1, c.month) << c.when;
    EXPECT_EQ(local->tm_mday, c.day) << c.when;
    EXPECT_EQ(local->tm_hour, c.hour) << c.when;
    EXPECT_EQ(local->tm_min, c.minute) << c.when;
  }
}

}  // namespace
