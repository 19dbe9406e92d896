// Rosters that others use too: a save over a file changed since this run
// loaded or saved it asks first, and a lock file beside the loaded roster
// tells others who has it, in the office suites' form.
#include "files/shared_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include "app/menu.h"
#include "app/session.h"
#include "commands/load_save.h"
#include "core/roster.h"
#include "dialogue.h"
#include "files/lock_file.h"
#include "formats/csv_format.h"
#include "formats/roster_format.h"
#include "platform/host.h"
#include "terminal/console.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using platform::FileState;

namespace {

// ---- The states seen ----

FileState State(std::uint64_t file, std::uint64_t size, std::int64_t time) {
  // One number fills both times, so a case that needs them to differ sets a field afterwards, as
  // timePutBack does. The 1 is common to every state built here, so only the file argument makes
  // two identities differ.
  return FileState{{1, file}, size, time, time};
}
const FileState kSeen = State(10, 100, 5);

// Each case remembers its states in order and then asks about one path and its present state. A
// file counts as seen if its name was remembered or if its identity was, which is why /b with file
// 10 can be changed while /b with file 11 is simply unknown.
TEST(SeenFilesTest, ChangedSinceSeenByNameOrAsTheSameFile) {
  FileState timePutBack = kSeen;
  // Identity, size and the other time stay equal to kSeen, so this field alone must be enough to
  // report a change.
  timePutBack.changed = 6;
  struct Case {
    const char* what;
    // Kept as a list, not a map, because the order matters: a later state under the same name, or
    // of the same file under another name, takes the place of the earlier one.
    std::vector<std::pair<std::string, FileState>> remembered;
    std::string path;
    FileState now;
    bool changed;
  } cases[] = {
      {"never seen", {}, "/a", kSeen, false},
      {"as seen", {{"/a", kSeen}}, "/a", kSeen, false},
      {"written longer", {{"/a", kSeen}}, "/a", State(10, 200, 6), true},
      {"its time put back", {{"/a", kSeen}}, "/a", timePutBack, true},
      {"replaced by a rename", {{"/a", kSeen}}, "/a", State(11, 100, 5), true},
      {"another name, changed", {{"/a", kSeen}}, "/b", State(10, 200, 6), true},
      {"another name, as seen", {{"/a", kSeen}}, "/b", kSeen, false},
      {"another file", {{"/a", kSeen}}, "/b", State(11, 1, 1), false},
      {"seen again since", {{"/a", kSeen}, {"/a", State(11, 9, 9)}}, "/a", State(11, 9, 9), false},
      // Saved through one name, the file is as seen through the other too.
      {"saved through another name",
       {{"/a", kSeen}, {"/b", State(10, 300, 7)}},
       "/a",
       State(10, 300, 7),
       false},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, or states remembered by earlier cases would decide later ones.
    SeenFiles seen;
    for (const auto& [path, state] : c.remembered) seen.Remember(path, state);
    EXPECT_EQ(seen.Changed(c.path, c.now), c.changed) << c.what;
  }
}

// A file that a load read only in part is known by its path, or by its
// identity under another name, until it is read whole or saved.
TEST(PartlyReadFilesTest, KnownByPathOrIdentityUntilReadWholeOrSaved) {
  PartlyReadFiles files;
  const FileLook cut{"/a", kSeen};
  EXPECT_FALSE(files.Holds(cut));
  files.Read(cut, false);
  EXPECT_TRUE(files.Holds(cut));
  EXPECT_TRUE(files.Holds({"/a", State(11, 1, 1)})) << "another file took its name";
  EXPECT_TRUE(files.Holds({"/b", State(10, 200, 6)})) << "another name of it";
  EXPECT_FALSE(files.Holds({"/b", State(11, 1, 1)})) << "another file";
  files.Read({"/b", kSeen}, true);
  EXPECT_FALSE(files.Holds(cut)) << "read whole by another name";
  files.Read(cut, false);
  files.Saved({"/a", State(12, 50, 7)});  // saved by a rename: a new identity
  EXPECT_FALSE(files.Holds(cut));
}

// ---- Saves over files changed behind the program's back ----

const Student kLi("S001", "Li", 'M', "13800138001", "wx_li", "D1-101", 90);
// The line "h" stands where the header goes and is not counted as a student. It also makes these
// bytes differ from LiAsSaved, so a test can tell a file that was saved from one that was only
// loaded.
const std::string kLiFile = "h\nS001 Li M 13800138001 wx_li D1-101 90\n";
const std::string kLiCsv = "StuNo,Name,Gender,Phone,WeChat,Dormitory,Score\nS001,Li,M,1,w,d,90\n";
// It has its own "h" line, so kLiFile + kWangFile has a second one in the middle. That is harmless
// here, since the joined text is written after the load and only compared as bytes.
const std::string kWangFile = "h\nS002 Wang F 13800138002 wx_wang D2-202 85.5\n";

// What Load says of name on an empty roster, a file of one student.
std::string LoadedIntoNothing(const std::string& name) {
  return kNotice + kNoData + kLoadPrompt + Loaded(name, 1);
}
std::string Question(const std::string& name) {
  return "\n\tFile " + name +
         " has been changed since it was loaded or saved here."
         "\n\tInput y to overwrite those changes, or ENTER to choose another name:";
}

// The roster file that a save of Li writes.
std::string LiAsSaved() {
  // Built with the roster format's own functions, so that a change of the format does not break
  // tests that are about which file gets written.
  std::string text;
  AppendRosterHeader(text);
  AppendRosterRecord(text, kLi);
  return text;
}

// What happens between the load and the save, in the scratch folder.
void (*change)() = nullptr;
// Loads the file named, lets change act, then saves. File times may move
// in steps of some milliseconds: the change comes after one.
void LoadChangeSave(Session& session) {
  LoadData(session);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  change();
  SaveDataToFile(session);
}

void WrittenLonger() {
  WriteFile("stu.txt", kLiFile + kWangFile);
}

TEST(ChangedFileTest, ASaveAsksWhenTheFileChangedSinceItWasLoaded) {
  struct Case {
    const char* what;
    const char* loaded;
    void (*change)();
    const char* saved;
    bool asks;
  } cases[] = {
      {"untouched", "stu.txt", [] {}, "stu.txt", false},
      {"written longer", "stu.txt", WrittenLonger, "stu.txt", true},
      {"replaced by a rename", "stu.txt",
       [] {
         WriteFile("new.txt", kWangFile);
         fs::rename("new.txt", "stu.txt");
       },
       "stu.txt", true},
#ifndef _WIN32  // Windows keeps no time that a rewrite moves and a program cannot put back
      {"rewritten at its size, its time put back", "stu.txt",
       [] {
         const fs::file_time_type written = fs::last_write_time("stu.txt");
         WriteFile("stu.txt", "h\nS001 Lu M 13800138001 wx_li D1-101 90\n");
         fs::last_write_time("stu.txt", written);
       },
       "stu.txt", true},
      {"written, and saved through a link to it", "stu.txt",
       [] {
         WrittenLonger();
         fs::create_symlink("stu.txt", "link.txt");
       },
       "link.txt", true},
#endif
      {"deleted", "stu.txt", [] { fs::remove("stu.txt"); }, "stu.txt", false},
      {"a CSV file written longer", "class.csv",
       [] { WriteFile("class.csv", kLiCsv + "S002,Wang,F,2,w,d,85\n"); }, "class.csv", true},
      {"another file written", "stu.txt", [] { WriteFile("other.txt", kWangFile); }, "other.txt",
       false},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    WriteFile("stu.txt", kLiFile);
    WriteFile("other.txt", kLiFile);
    WriteFile("class.csv", kLiCsv);
    change = c.change;
    const std::string saved = c.saved;
    Outcome outcome =
        RunCommand(LoadChangeSave, {}, std::string(c.loaded) + "\n" + saved + "\n000\n");
    EXPECT_EQ(outcome.output, LoadedIntoNothing(c.loaded) + kNotice + kSavePrompt +
                                  (c.asks ? Question(saved) : Saved(1, saved)))
        << c.what;
    if (!IsCsvName(saved)) {
      EXPECT_EQ(ReadFile(saved) == LiAsSaved(), !c.asks) << c.what;
    }
  }
}

TEST(ChangedFileTest, TheAnswerOverwritesChoosesAnotherNameOrLeaves) {
  struct Case {
    const char* answer;
    std::string then;
    bool overwritten;
  } cases[] = {
      {"y\n", Saved(1, "stu.txt"), true},
      {"Y\n", Saved(1, "stu.txt"), true},
      {"\nother.txt\n", kSavePrompt + Saved(1, "other.txt"), false},
      {"n\n000\n", kSavePrompt, false},
      {"000\n", "", false},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    WriteFile("stu.txt", kLiFile);
    change = WrittenLonger;
    Outcome outcome = RunCommand(LoadChangeSave, {}, std::string("stu.txt\nstu.txt\n") + c.answer);
    EXPECT_EQ(outcome.output,
              LoadedIntoNothing("stu.txt") + kNotice + kSavePrompt + Question("stu.txt") + c.then)
        << c.answer;
    EXPECT_EQ(ReadFile("stu.txt"), c.overwritten ? LiAsSaved() : kLiFile + kWangFile) << c.answer;
  }
}

// One load (1), then three saves (16), then exit (18). The first save itself changes stu.txt, so
// the second would ask if a save did not remember the state it leaves behind.
TEST(ChangedFileTest, SavingAgainWhatThisRunSavedAsksNothing) {
  ScratchFolder folder;
  WriteFile("stu.txt", kLiFile);
  Outcome outcome = RunMenu({}, "1\nstu.txt\n\n16\nstu.txt\n\n16\nstu.txt\n\n16\nout.txt\n\n18\n");
  EXPECT_EQ(outcome.output.find("has been changed"), std::string::npos);
  EXPECT_EQ(ReadFile("stu.txt"), LiAsSaved());
}

// ---- The lock file ----

const LockEntry kOurs{"Ann Lee (Students Kel)", "ann", "pc", "17.03.2026 10:15", "stukel:42"};

// Each case is checked in both directions. A backslash goes before a comma, a semicolon or a
// backslash inside a field, and empty fields keep their commas, so five empty fields give ",,,,;".
TEST(LockFormTest, FieldsAreEscapedAndReadBack) {
  struct Case {
    LockEntry entry;
    std::string text;
  } cases[] = {
      {kOurs, "Ann Lee (Students Kel),ann,pc,17.03.2026 10:15,stukel:42;"},
      {{"Lee, Ann; \\o/", "", "h", "", "p"}, "Lee\\, Ann\\; \\\\o/,,h,,p;"},
      {{"", "", "", "", ""}, ",,,,;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatLockEntry(c.entry), c.text);
    EXPECT_EQ(ParseLockEntry(c.text), c.entry) << c.text;
  }
  // A spreadsheet's: its last field is its own; a line end may follow.
  EXPECT_EQ(
      ParseLockEntry("Ann Lee,ann,officepc,17.03.2026 10:15,file:///home/ann/.config/4;\n"),
      (LockEntry{"Ann Lee", "ann", "officepc", "17.03.2026 10:15", "file:///home/ann/.config/4"}));
  // In turn: nothing, no separators, four fields, six fields, no closing semicolon, a semicolon
  // that is escaped and so closes nothing, and a backslash with nothing after it.
  for (const char* notAnEntry :
       {"", "hello", "a,b,c,d;", "a,b,c,d,e,f;", "a,b,c,d,e", "a,b,c,d,e\\;", "a,b,c,d,e\\"}) {
    EXPECT_FALSE(ParseLockEntry(notAnEntry).has_value()) << notAnEntry;
  }
}

TEST(LockFormTest, TheLockLiesBesideTheFile) {
  // Both sides are built as paths, so that the separator is the platform's own.
  const fs::path file = fs::path("class") / "stu.txt";
  EXPECT_EQ(LockFileName(file.string()), (fs::path("class") / ".~lock.stu.txt#").string());
}

const std::string kLock = ".~lock.stu.txt#";
const std::string kSpreadsheets =
    "Lee\\, Ann,ann,officepc,17.03.2026 10:15,file:///home/ann/.config/libreoffice/4;";
// Made from the fields of kSpreadsheets: the full name with its escape undone, the host and the
// time. The login appears only when the full name is empty.
const std::string kInUse =
    "\n\tFile stu.txt is in use by Lee, Ann\n\ton officepc since 17.03.2026 10:15.\n";

TEST(LockTest, ALoadWritesItsLockAndLettingGoRemovesIt) {
  ScratchFolder folder;
  WriteFile("stu.txt", kLiFile);
  RunCommand([](Session& s) { LoadData(s); }, {}, "\n");
  const std::string bytes = ReadFile(kLock);
  std::optional<LockEntry> entry = ParseLockEntry(bytes);
  ASSERT_TRUE(entry.has_value()) << bytes;
  EXPECT_EQ(bytes, FormatLockEntry(*entry));  // one entry, nothing after it
  const std::string login = platform::Utf8FromSystemText(platform::LoginName());
  const std::string fullName = platform::Utf8FromSystemText(platform::UserFullName());
  EXPECT_EQ(entry->user, (fullName.empty() ? login : fullName) + " (Students Kel)");
  EXPECT_EQ(entry->login, login);
  EXPECT_EQ(entry->host, platform::Utf8FromSystemText(platform::HostName()));
  EXPECT_TRUE(std::regex_match(entry->time, std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d)")))
      << entry->time;
  // The process's id, and what tells it from a later process of that id.
  const std::string mark = platform::ProcessMark();
  EXPECT_EQ(entry->program,
            "stukel:" + std::to_string(platform::ProcessId()) + (mark.empty() ? "" : ":" + mark));
  LastDialogueFiles().LetGo();
  EXPECT_FALSE(fs::exists(kLock));
}

#ifndef _WIN32
// Others who may read the folder are told who has the roster, whatever the
// holder's umask.
TEST(LockTest, TheLockIsReadableByAllWhoMayReadTheFolder) {
  const mode_t umaskBefore = ::umask(077);
  ScratchFolder folder;
  WriteFile("stu.txt", kLiFile);
  RunCommand([](Session& s) { LoadData(s); }, {}, "\n");
  ::umask(umaskBefore);
  EXPECT_EQ(fs::status(kLock).permissions(), fs::perms(0644));
  LastDialogueFiles().LetGo();
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1)
      << "nothing but the roster is left";
}
#endif

// What the whole program writes on standard error, started on stu.txt with
// input.
std::string RunWholeProgram(const std::string& input) {
  StreamSession streams(input);
  RunProgram(streams.session, "stu.txt");
  return streams.errors.str();
}

// Loads and Clear Data are tried through the menu, the end of the program through RunProgram: by
// the exit command, by input that ends after a command, and by no input at all.
TEST(LockTest, TheLockGoesWithAnotherLoadClearDataExitAndTheEndOfInput) {
  ScratchFolder folder;
  WriteFile("stu.txt", kLiFile);
  WriteFile("other.txt", kLiFile);
  RunMenu({}, "1\nstu.txt\n\n1\nother.txt\n\n18\n");
  EXPECT_FALSE(fs::exists(kLock)) << "another load";
  // Still there after 18 has ended the menu, which shows that the second load wrote its own lock
  // and that leaving the menu does not by itself remove it.
  EXPECT_TRUE(fs::exists(".~lock.other.txt#"));
  RunMenu({}, "1\nstu.txt\n\n15\n\n18\n");
  EXPECT_FALSE(fs::exists(kLock)) << "Clear Data";
  for (const char* input : {"18\n", "2\n\n", ""}) {
    EXPECT_EQ(RunWholeProgram(input), "");
    EXPECT_FALSE(fs::exists(kLock)) << input;
  }
}

// A lock that the load finds: told and left as it is, or replaced silently.
TEST(LockTest, ALoadTellsWhoseLiveLockItFindsAndReplacesAStaleOne) {
  const std::string pid = std::to_string(platform::ProcessId());
  const std::string host = platform::Utf8FromSystemText(platform::HostName());
  struct Case {
    const char* what;
    std::string lock;
    std::string told;
    bool replaced;
  } cases[] = {
      {"a spreadsheet's", kSpreadsheets, kInUse, false},
      {"a spreadsheet's without a full name", ",ann,officepc,17.03.2026 10:15,file:///x;",
       "\n\tFile stu.txt is in use by ann\n\ton officepc since 17.03.2026 10:15.\n", false},
      {"ours on another host",
       "Bo (Students Kel),bo,not-" + host + ",01.02.2026 08:00,stukel:" + pid + ";",
       "\n\tFile stu.txt is in use by Bo (Students Kel)\n\ton not-" + host +
           " since 01.02.2026 08:00.\n",
       false},
      // This process holds no lock it does not know of: it left it itself.
      {"ours of this process",
       "Bo,bo," + host + ",01.02.2026 08:00," + OwnLockEntry().program + ";", "", true},
      // An id alone cannot tell: the process may be another id namespace's.
      {"ours of this process's id without a mark",
       "Bo,bo," + host + ",01.02.2026 08:00,stukel:" + pid + ";",
       "\n\tFile stu.txt is in use by Bo\n\ton " + host + " since 01.02.2026 08:00.\n", false},
      {"no lock", "hello", "", false},
      {"too long for a lock", kSpreadsheets + std::string(5000, ' '), "", false},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    WriteFile("stu.txt", kLiFile);
    WriteFile(kLock, c.lock);
    Outcome outcome = RunCommand([](Session& s) { LoadData(s); }, {}, "\n");
    EXPECT_EQ(outcome.output, LoadedIntoNothing("stu.txt") + c.told) << c.what;
    std::optional<LockEntry> now = ParseLockEntry(ReadFile(kLock));
    EXPECT_EQ(
        now && now->program == OwnLockEntry().program && now->host == host && now->user != "Bo",
        c.replaced)
        << c.what;
    LastDialogueFiles().LetGo();
    EXPECT_EQ(ReadFile(kLock), c.replaced ? "" : c.lock) << c.what;
  }
}

TEST(LockTest, TheStartUpLoadTellsOnStandardError) {
  ScratchFolder folder;
  WriteFile("stu.txt", kLiFile);
  WriteFile(kLock, kSpreadsheets);
  EXPECT_EQ(RunWholeProgram("18\n"),
            "Warning: stu.txt is in use by Lee, Ann\n  on officepc since 17.03.2026 10:15.\n");
  // The program has ended by now, and its end must not take away a lock that it did not write.
  EXPECT_EQ(ReadFile(kLock), kSpreadsheets);
}

TEST(LockTest, ASaveTakesTheLockOverOnceTheOthersHasGone) {
  ScratchFolder folder;
  WriteFile("stu.txt", kLiFile);
  WriteFile(kLock, kSpreadsheets);
  change = [] {};
  RunCommand(LoadChangeSave, {}, "\nstu.txt\n");
  EXPECT_EQ(ReadFile(kLock), kSpreadsheets) << "the other's lock is still there";
  change = [] { fs::remove(kLock); };
  RunCommand(LoadChangeSave, {}, "\nstu.txt\n");
  std::optional<LockEntry> now = ParseLockEntry(ReadFile(kLock));
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->program, OwnLockEntry().program);
  LastDialogueFiles().LetGo();
  EXPECT_FALSE(fs::exists(kLock));
}

TEST(LockTest, ALockThatNoLongerHoldsOurEntryStays) {
  ScratchFolder folder;
  WriteFile("stu.txt", kLiFile);
  RunCommand([](Session& s) { LoadData(s); }, {}, "\n");
  WriteFile(kLock, kSpreadsheets);
  LastDialogueFiles().LetGo();
  EXPECT_EQ(ReadFile(kLock), kSpreadsheets);
}

#ifndef _WIN32  // links and pipes that anyone may put in a shared folder
TEST(LockTest, ALinkOrAPipeAtTheLocksNameIsLeftAlone) {
  for (bool pipe : {false, true}) {
    ScratchFolder folder;
    WriteFile("stu.txt", kLiFile);
    if (pipe) {
      ASSERT_EQ(::mkfifo(kLock.c_str(), 0600), 0);
    } else {
      fs::create_symlink("target.txt", kLock);
    }
    Outcome outcome = RunCommand([](Session& s) { LoadData(s); }, {}, "\n");
    EXPECT_EQ(outcome.output, LoadedIntoNothing("stu.txt")) << pipe;
    LastDialogueFiles().LetGo();
    EXPECT_FALSE(fs::exists("target.txt")) << pipe;
    EXPECT_EQ(fs::symlink_status(kLock).type(),
              pipe ? fs::file_type::fifo : fs::file_type::symlink);
  }
}
#endif

TEST(LockTest, AFolderThatTakesNoFileGetsNoLockAndNoWord) {
  ScratchFolder folder;
  fs::create_directory("class");
  WriteFile("class/stu.txt", kLiFile);
  fs::permissions("class",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  if (std::ofstream("class/probe.txt").is_open()) {
    GTEST_SKIP() << "this user writes into a read-only folder all the same (root does, and a "
                    "Windows folder's read-only flag does not stop it)";
  }
  Outcome outcome = RunCommand([](Session& s) { LoadData(s); }, {}, "class/stu.txt\n");
  EXPECT_EQ(outcome.output, LoadedIntoNothing("class/stu.txt"));
  EXPECT_FALSE(fs::exists("class/" + kLock));
}

// A roster whose name leaves no room for the lock's prefix and suffix in a
// folder entry: no lock can be written for it, even by a user whom no
// folder's rights stop.
TEST(LockTest, ANameWithNoRoomForALockGetsNoLockAndNoWord) {
  ScratchFolder folder;
  const std::string name = std::string(250, 'n') + ".txt";
  WriteFile(name, kLiFile);
  Outcome outcome = RunCommand([](Session& s) { LoadData(s); }, {}, name + "\n");
  EXPECT_EQ(outcome.output, LoadedIntoNothing(name));
  LastDialogueFiles().LetGo();
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

}  // namespace
