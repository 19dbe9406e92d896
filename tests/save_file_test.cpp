// Saving over every kind of target: what the save says, the bytes it leaves,
// and what the file is afterwards: the same file written in place, or a new
// file renamed over it, and either way with the mode, owner, group, links,
// ACL and extended attributes it had. Cases with files of other users run as
// root and save from a child process that has become another user.
#include "files/save_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/load_save.h"
#include "dialogue.h"
#include "formats/roster_format.h"

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#endif

namespace fs = std::filesystem;

namespace {

const std::vector<Student> kRoster{
    Student("S001", "Li", 'M', "13800138001", "wx_li", "D1-101", 90),
    Student("S002", "\xE7\x8E\x8B\xE5\xB0\x8F", 'F', "13800138002", "wx_wang", "D2-202", 85.5)};

// Longer than the roster, so that a save in place must cut the old bytes off.
const std::string kOldBytes(1000, 'o');

// The whole Save dialogue of count students to name.
std::string SaveDialogue(const std::string& name, std::size_t count) {
  return kNotice + kSavePrompt + Saved(count, name);
}

// Every path under the working directory.
std::vector<std::string> Entries() {
  std::vector<std::string> paths;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(".")) {
    paths.push_back(entry.path().generic_string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Puts the system calls of saving back as they were when it goes.
class SystemCallSet {
 public:
  SystemCallSet() : saved_(saveSystemCalls()) {}
  ~SystemCallSet() { saveSystemCalls() = saved_; }
  SystemCallSet(const SystemCallSet&) = delete;
  SystemCallSet& operator=(const SystemCallSet&) = delete;

 private:
  SaveSystemCalls saved_;
};

long (*realWrite)(int, const void*, std::size_t);

TEST(SaveCallsTest, InterruptedAndShortWritesStillWriteEverything) {
  ScratchFolder folder;
  SystemCallSet set;
  realWrite = saveSystemCalls().write;
  saveSystemCalls().write = [](int fd, const void* data, std::size_t size) -> long {
    static int calls = 0;
    switch (calls++ % 3) {
      case 0:
        errno = EINTR;
        return -1;
#ifndef _WIN32
      case 1:
        errno = EAGAIN;
        return -1;
#endif
      default:
        return realWrite(fd, data, std::min<std::size_t>(size, 7));
    }
  };
  Outcome outcome = RunCommand([](Session& s) { SaveDataToFile(s); }, kRoster, "out.txt\n");
  EXPECT_EQ(outcome.output, SaveDialogue("out.txt", 2));
  EXPECT_EQ(ReadFile("out.txt"), RosterFileBytes(kRoster));
}

TEST(SaveCallsTest, ARefusedRenameWritesInPlace) {
  ScratchFolder folder;
  WriteFile("out.txt", kOldBytes);
  SystemCallSet set;
  saveSystemCalls().rename = [](const char*, const char*) {
    errno = EBUSY;  // as for a file mounted on its own
    return -1;
  };
  Outcome outcome = RunCommand([](Session& s) { SaveDataToFile(s); }, kRoster, "out.txt\n");
  EXPECT_EQ(outcome.output, SaveDialogue("out.txt", 2));
  EXPECT_EQ(ReadFile("out.txt"), RosterFileBytes(kRoster));
  EXPECT_EQ(Entries(), std::vector<std::string>{"./out.txt"});  // no temporary file left
}

#ifndef _WIN32

std::string SavedFailed(const std::string& name) {
  return kNotice + kSavePrompt + "\n\tFile " + name + " opened success.\n\n\tFile " + name +
         " saved failed.\n";
}

std::string OpenedFailed(const std::string& name) {
  return kNotice + kSavePrompt + "\n\tFile " + name + " opened failed.\n" + kSavePrompt;
}

// More than a pipe holds, so that a writer into one has to wait for its reader.
std::vector<Student> LargeRoster() {
  std::vector<Student> roster;
  for (int i = 0; i < 5000; ++i) {
    roster.emplace_back("S" + std::to_string(i), "Name", 'F', "138", "wx", "D1", i % 100);
  }
  return roster;
}

// The users of the cases: the owner of a shared file, and another member of
// its group.
constexpr uid_t kOwner = 1000;
constexpr gid_t kGroup = 1000;
constexpr uid_t kMember = 1001;
constexpr gid_t kMemberGroup = 1001;

enum class Saver { Me, Member };
enum class Result { Replaced, WrittenInPlace, OpenedFailed };

// What a file is, apart from its bytes and its inode.
struct FileState {
  std::string type;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  nlink_t links = 0;
  std::vector<std::pair<std::string, std::string>> attributes;  // ACLs among them

  bool operator==(const FileState&) const = default;
};

void PrintTo(const FileState& s, std::ostream* os) {
  *os << s.type << " mode " << std::oct << s.mode << std::dec << " owner " << s.owner << ":"
      << s.group << " links " << s.links << " attributes";
  for (const auto& [name, value] : s.attributes) *os << " " << name << "(" << value.size() << ")";
}

// The state of the file at path itself (a symbolic link is not followed),
// and its inode.
FileState StateOf(const std::string& path, ino_t* inode) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  *inode = status.st_ino;
  FileState state;
  state.type = S_ISLNK(status.st_mode) ? "link" : S_ISREG(status.st_mode) ? "file" : "other";
  state.mode = status.st_mode & 07777;
  state.owner = status.st_uid;
  state.group = status.st_gid;
  state.links = status.st_nlink;
  char names[4096];
  ssize_t size = ::llistxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[4096];
    ssize_t length = ::lgetxattr(path.c_str(), names + at, value, sizeof value);
    state.attributes.emplace_back(names + at, std::string(value, length > 0 ? length : 0));
  }
  return state;
}

void Make(const std::string& path, mode_t mode, uid_t owner, gid_t group) {
  WriteFile(path, kOldBytes);
  ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// An access ACL in the system's own form: the owner, user kOwner and the
// group may read and write, others read.
std::string AclGivingOwnerReadWrite() {
  std::string acl;
  auto put = [&acl](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl.push_back(static_cast<char>(value >> (8 * i)));
  };
  put(2, 4);  // version
  struct Entry {
    std::uint16_t tag, permissions;
    std::uint32_t id;
  };
  for (Entry entry : {Entry{0x01, 6, ~0u}, Entry{0x02, 6, kOwner}, Entry{0x04, 6, ~0u},
                      Entry{0x10, 6, ~0u}, Entry{0x20, 4, ~0u}}) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return acl;
}

void SkipUnless(bool possible, const char* why) {
  if (!possible) GTEST_SKIP() << why;
}

struct TargetCase {
  const char* what;
  std::string (*make)();  // makes the target in the working directory, returns its name
  Saver saver;
  Result result;
  bool needsRoot = false;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.what;
}

const TargetCase kTargets[] = {
    {"the usual file",
     [] {
       WriteFile("roster.txt", kOldBytes);
       fs::permissions("roster.txt", fs::perms(0640));
       return std::string("roster.txt");
     },
     Saver::Me, Result::Replaced},
    {"another user's file, saved by root",
     [] {
       Make("roster.txt", 0600, kOwner, kGroup);
       return std::string("roster.txt");
     },
     Saver::Me, Result::Replaced, true},
    {"a group-shared file saved by another member of the group",
     [] {
       fs::permissions(".", fs::perms(0777));
       Make("roster.txt", 0660, kOwner, kGroup);
       return std::string("roster.txt");
     },
     Saver::Member, Result::WrittenInPlace, true},
    {"the saver's own file in a group that the saver is a member of",
     [] {
       fs::permissions(".", fs::perms(0777));
       Make("roster.txt", 02640, kMember, kGroup);
       return std::string("roster.txt");
     },
     Saver::Member, Result::Replaced, true},
    {"a file with two links",
     [] {
       WriteFile("roster.txt", kOldBytes);
       fs::create_hard_link("roster.txt", "other.txt");
       return std::string("roster.txt");
     },
     Saver::Me, Result::WrittenInPlace},
    {"a writable file in a folder that the saver cannot write",
     [] {
       fs::create_directory("closed");
       Make("closed/roster.txt", 0644, kMember, kMemberGroup);
       fs::permissions("closed", fs::perms(0555));
       return std::string("closed/roster.txt");
     },
     Saver::Member, Result::WrittenInPlace, true},
    {"someone else's file in a sticky folder",
     [] {
       fs::permissions(".", fs::perms(01777));
       Make("roster.txt", 0666, kOwner, kGroup);
       return std::string("roster.txt");
     },
     Saver::Member, Result::WrittenInPlace, true},
    {"a name of 250 bytes",
     [] {
       std::string name(250, 'n');
       WriteFile(name, kOldBytes);
       return name;
     },
     Saver::Me, Result::Replaced},
    {"a loop of symbolic links",
     [] {
       fs::create_symlink("loopB", "loopA");
       fs::create_symlink("loopA", "loopB");
       return std::string("loopA");
     },
     Saver::Me, Result::OpenedFailed},
    {"a file with an ACL entry and an extended attribute",
     [] {
       WriteFile("roster.txt", kOldBytes);
       std::string acl = AclGivingOwnerReadWrite();
       SkipUnless(
           ::setxattr("roster.txt", "system.posix_acl_access", acl.data(), acl.size(), 0) == 0 &&
               ::setxattr("roster.txt", "user.note", "kept", 4, 0) == 0,
           "this file system keeps no ACLs or extended attributes");
       return std::string("roster.txt");
     },
     Saver::Me, Result::Replaced},
};

// Runs the save dialogue on kRoster as saver, typing name, and 000 when it
// asks again; returns what it wrote.
std::string SaveAs(Saver saver, const std::string& name) {
  static std::string input;
  input = name + "\n000\n";
  auto save = [] {
    return RunCommand([](Session& s) { SaveDataToFile(s); }, kRoster, input).output;
  };
  if (saver == Saver::Me) return save();
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    gid_t groups[] = {kGroup};
    if (::setgroups(1, groups) != 0 || ::setresgid(kMemberGroup, kMemberGroup, kMemberGroup) != 0 ||
        ::setresuid(kMember, kMember, kMember) != 0) {
      _exit(2);
    }
    std::string output = save();
    bool sent =
        ::write(channel[1], output.data(), output.size()) == static_cast<ssize_t>(output.size());
    _exit(sent ? 0 : 3);
  }
  ::close(channel[1]);
  std::string output;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0) output.append(buffer, got);
  ::close(channel[0]);
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the saver's process ended badly";
  return output;
}

class SaveTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(SaveTargetTest, SavesAndKeepsWhatTheFileIs) {
  const TargetCase& c = GetParam();
  if (c.needsRoot && ::geteuid() != 0) {
    GTEST_SKIP() << "files of other users, and saving as another user, need root";
  }
  ScratchFolder folder;
  std::string name = c.make();
  if (IsSkipped()) return;
  ino_t inodeBefore = 0, inodeAfter = 0;
  FileState before = StateOf(name, &inodeBefore);
  std::vector<std::string> entries = Entries();

  std::string output = SaveAs(c.saver, name);

  FileState after = StateOf(name, &inodeAfter);
  EXPECT_EQ(after, before);
  EXPECT_EQ(Entries(), entries);  // no temporary file left, nothing else made
  if (c.result == Result::OpenedFailed) {
    EXPECT_EQ(output, OpenedFailed(name));
    EXPECT_EQ(inodeAfter, inodeBefore);
    return;
  }
  EXPECT_EQ(output, SaveDialogue(name, kRoster.size()));
  EXPECT_EQ(ReadFile(name), RosterFileBytes(kRoster));
  if (c.result == Result::Replaced) {
    EXPECT_NE(inodeAfter, inodeBefore) << "written in place";
  } else {
    EXPECT_EQ(inodeAfter, inodeBefore) << "replaced";
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, SaveTargetTest, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<TargetCase>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// Reads fd until its writer closes it, a piece at a time with a pause after
// each, or only the first piece; gives up after ten seconds.
std::string ReadSlowly(int fd, bool firstPieceOnly) {
  std::string got;
  char buffer[4096];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
      if (firstPieceOnly) break;
    } else if (n < 0 || !got.empty()) {
      break;  // the end, once the writer has come and gone
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::close(fd);
  return got;
}

// Saves the large roster to a FIFO whose reader reads slowly, or leaves after
// the first piece; returns the save's output and what the reader got.
std::pair<std::string, std::string> SaveToFifo(bool readerLeaves) {
  if (::mkfifo("fifo", 0600) != 0) return {};
  // Opened without waiting for a writer, then set to wait for data.
  int fd = ::open("fifo", O_RDONLY | O_NONBLOCK);
  ::fcntl(fd, F_SETFL, 0);
  std::string got;
  std::thread reader([&] { got = ReadSlowly(fd, readerLeaves); });
  static const std::vector<Student> large = LargeRoster();
  std::string output = RunCommand([](Session& s) { SaveDataToFile(s); }, large, "fifo\n").output;
  reader.join();
  return {output, got};
}

// Anyone may put links in a shared folder at the names a save would take
// for its temporary file, were they predictable (this process's id and a
// count): the save goes on, through none of them, and leaves them alone.
TEST(SaveTemporaryTest, LinksPlantedAtLikelyNamesAreNeitherFollowedNorInTheWay) {
  for (bool existing : {true, false}) {
    ScratchFolder folder;
    if (existing) WriteFile("stu.txt", kOldBytes);
    std::vector<std::string> planted;
    for (int number = 0; number < 300; ++number) {
      planted.push_back(".stu.txt.stukel-tmp-" + std::to_string(::getpid()) + "-" +
                        std::to_string(number));
      fs::create_symlink("victim.txt", planted.back());
    }
    Outcome outcome = RunCommand([](Session& s) { SaveDataToFile(s); }, kRoster, "stu.txt\n");
    EXPECT_EQ(outcome.output, SaveDialogue("stu.txt", kRoster.size())) << existing;
    EXPECT_EQ(ReadFile("stu.txt"), RosterFileBytes(kRoster));
    EXPECT_FALSE(fs::exists("victim.txt"));
    std::vector<std::string> expected = {"./stu.txt"};
    for (const std::string& link : planted) expected.push_back("./" + link);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(), expected) << "no temporary file is left";
  }
}

TEST(SaveStreamTest, AFifoWithASlowReaderGetsTheWholeRoster) {
  ScratchFolder folder;
  auto [output, got] = SaveToFifo(false);
  EXPECT_EQ(output, SaveDialogue("fifo", 5000));
  EXPECT_TRUE(got == RosterFileBytes(LargeRoster())) << got.size() << " bytes reached the reader";
  EXPECT_TRUE(fs::is_fifo("fifo"));
}

TEST(SaveStreamTest, AFifoWhoseReaderLeavesFailsAndTheProgramGoesOn) {
  ScratchFolder folder;
  EXPECT_EQ(SaveToFifo(true).first, SavedFailed("fifo"));
}

TEST(SaveStreamTest, AFifoWithoutAReaderIsNotOpened) {
  ScratchFolder folder;
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  Outcome outcome = RunCommand([](Session& s) { SaveDataToFile(s); }, kRoster, "fifo\n000\n");
  EXPECT_EQ(outcome.output, OpenedFailed("fifo"));
}

// A name of one of the program's descriptors writes through it where it
// stands, after what was written there before, and leaves it open.
TEST(SaveStreamTest, AProgramDescriptorIsWrittenThroughWhereItStands) {
  ScratchFolder folder;
  int fd = ::open("log.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "before\n", 7), 7);
  static std::string input;
  for (std::string name :
       {"/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd)}) {
    input = name + "\n";
    Outcome outcome = RunCommand([](Session& s) { SaveDataToFile(s); }, kRoster, input);
    EXPECT_EQ(outcome.output, SaveDialogue(name, 2));
  }
  ASSERT_EQ(::write(fd, "after\n", 6), 6);
  int reading = ::open("log.txt", O_RDONLY);
  ::close(fd);
  EXPECT_EQ(ReadFile("log.txt"),
            "before\n" + RosterFileBytes(kRoster) + RosterFileBytes(kRoster) + "after\n");

  // A descriptor that is closed, or open only for reading, takes no save.
  for (int unusable : {fd, reading}) {
    std::string name = "/dev/fd/" + std::to_string(unusable);
    input = name + "\n000\n";
    Outcome outcome = RunCommand([](Session& s) { SaveDataToFile(s); }, kRoster, input);
    EXPECT_EQ(outcome.output, OpenedFailed(name));
  }
  ::close(reading);
}

#endif

}  // namespace
