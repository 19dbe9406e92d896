#include "save_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "interrupt.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <poll.h>
#include <signal.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyBlock = std::size_t{1} << 20;

// ---- The system calls, one set per platform ----

#ifdef _WIN32
// The full path of a file name in the ANSI code page, as _open takes it.
// (Some implementations of ReplaceFileW take no relative names.)
std::wstring FullWidePath(const char* name) {
  int size = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), size);
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  full.resize(length);
  return full;
}

long SystemWrite(int fd, const void* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int SystemSync(int fd) {
  return _commit(fd);
}
// ReplaceFileW keeps the replaced file's ACLs and attributes. A refusal is
// reported as EACCES, so that the save writes in place instead.
int SystemRename(const char* from, const char* to) {
  std::wstring source = FullWidePath(from), target = FullWidePath(to);
  if (ReplaceFileW(target.c_str(), source.c_str(), nullptr, 0, nullptr, nullptr)) return 0;
  DWORD error = GetLastError();
  // No file to replace, or one that the failed replace already moved away
  // while the new one kept its name: a plain rename puts it in place.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    error = GetLastError();
  }
  errno = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                  error == ERROR_UNABLE_TO_REMOVE_REPLACED
              ? EACCES
              : EIO;
  return -1;
}
int SystemTruncate(int fd, std::uint64_t size) {
  return _chsize_s(fd, static_cast<long long>(size)) == 0 ? 0 : -1;
}
// Gives from the name to; fails with EEXIST when a file has that name.
int RenameUnlessTaken(const char* from, const char* to) {
  if (MoveFileExW(FullWidePath(from).c_str(), FullWidePath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  DWORD error = GetLastError();
  errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : EIO;
  return -1;
}
int OpenPath(const std::string& name, int flags, int mode = 0) {
  return _open(name.c_str(), flags | _O_BINARY, mode);
}
long ReadSome(int fd, void* data, std::size_t size) {
  return _read(fd, data, static_cast<unsigned>(size));
}
int CloseFile(int fd) {
  return _close(fd);
}
int ProcessId() {
  return _getpid();
}
constexpr int kReadFlags = _O_RDONLY;
constexpr int kCreateFlags = _O_WRONLY | _O_CREAT | _O_EXCL;
constexpr int kNewFileMode = _S_IREAD | _S_IWRITE;
constexpr int kPrivateMode = _S_IREAD | _S_IWRITE;

std::size_t NameMax(const fs::path&) {
  return 255;
}
#else
long SystemWrite(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}
int SystemSync(int fd) {
  return ::fsync(fd);
}
int SystemRename(const char* from, const char* to) {
  return std::rename(from, to);
}
int SystemTruncate(int fd, std::uint64_t size) {
  return ::ftruncate(fd, static_cast<off_t>(size));
}
// Gives from the name to; fails with EEXIST when a file has that name. A
// second link made and the first removed, where the file system takes
// links; otherwise a rename that the system refuses over a file.
int RenameUnlessTaken(const char* from, const char* to) {
  if (::link(from, to) == 0) return ::unlink(from) == 0 || errno == ENOENT ? 0 : -1;
  if (errno == EEXIST) return -1;
#ifdef __linux__
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
  return -1;
#endif
}
int OpenPath(const std::string& name, int flags, int mode = 0) {
  return ::open(name.c_str(), flags | O_CLOEXEC, mode);
}
long ReadSome(int fd, void* data, std::size_t size) {
  return ::read(fd, data, size);
}
int CloseFile(int fd) {
  return ::close(fd);
}
int ProcessId() {
  return static_cast<int>(::getpid());
}
constexpr int kReadFlags = O_RDONLY;
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL;
constexpr int kNewFileMode = 0666;  // less the umask, as for any new file
constexpr int kPrivateMode = 0600;  // until the old file's owner and permissions are on it

// The longest file name that folder takes.
std::size_t NameMax(const fs::path& folder) {
  long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : 255;
}
#endif

// ---- Temporary files ----

// The name of a temporary file for a save of target: hidden, beside it, and
// no longer than the folder takes, however long the target's own name is
// (the end that tells saves apart is kept whole).
std::string TemporaryName(const fs::path& target, unsigned number) {
  std::string tail = ".stukel-tmp-" + std::to_string(ProcessId()) + "-" + std::to_string(number);
  std::string name = target.filename().string();
  std::size_t nameMax = NameMax(target.parent_path());
  std::size_t room = nameMax > tail.size() + 1 ? nameMax - tail.size() - 1 : 0;
  if (name.size() > room) {
    name.resize(room);
    // Drop a UTF-8 character that the cut split.
    std::size_t last = name.size();
    while (last > 0 && (static_cast<unsigned char>(name[last - 1]) & 0xC0) == 0x80) --last;
    if (last > 0) {
      unsigned char lead = static_cast<unsigned char>(name[last - 1]);
      std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (last - 1 + length > name.size()) name.resize(last - 1);
    }
  }
  return (target.parent_path() / ("." + name + tail)).string();
}

// Creates a temporary file for a save of target and sets name to it; -1
// with errno set when the folder takes none.
int CreateTemporary(const std::string& target, int mode, std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TemporaryName(fs::path(target), counter++);
    int fd = OpenPath(name, kCreateFlags, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// ---- Writing ----

#ifndef _WIN32
// Holds back the signal that a write into a pipe without a reader raises,
// which would end the program and lose the roster: the write fails with
// EPIPE instead, and the signal it raised is taken off.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~PipeSignalHeld() {
    if (!pendingBefore_) {
      timespec noWait{};
      while (sigtimedwait(&pipe_, nullptr, &noWait) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool pendingBefore_ = false;
};

// Waits until a descriptor that does not block takes writing again; false
// when it cannot be waited on.
bool WaitUntilWritable(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  int result;
  while ((result = ::poll(&ready, 1, -1)) < 0 && errno == EINTR) Checkpoint();
  return result > 0;
}
#endif

// Writes all of bytes, whatever the pieces that each call takes.
bool WriteAll(int fd, std::string_view bytes) {
#ifndef _WIN32
  PipeSignalHeld held;
#endif
  while (!bytes.empty()) {
    errno = 0;
    long written = saveSystemCalls().write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) {
      Checkpoint();
      continue;
    }
#ifndef _WIN32
    // A descriptor of the program's that was set not to block.
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitUntilWritable(fd)) {
      continue;
    }
#endif
    return false;
  }
  return true;
}

// ---- The file that a name stands for ----

// An existing file opened for writing in place, without creating or
// truncating it.
struct OpenedTarget {
  int descriptor;
  bool regular;     // a file with bytes, not a device, pipe or socket
  bool singleLink;  // no other name links to it
};

#ifdef _WIN32
// Follows symbolic links to the file that they finally name, which may not
// exist yet.
fs::path ResolveLinks(fs::path path) {
  std::error_code error;
  for (int hops = 0; hops < 40 && fs::is_symlink(path, error); ++hops) {
    fs::path next = fs::read_symlink(path, error);
    if (error) break;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

std::optional<OpenedTarget> OpenTarget(const std::string& target) {
  int fd = OpenPath(target, _O_WRONLY);
  if (fd < 0) return std::nullopt;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (GetFileType(handle) != FILE_TYPE_DISK) return OpenedTarget{fd, false, false};
  BY_HANDLE_FILE_INFORMATION info;
  bool single = GetFileInformationByHandle(handle, &info) && info.nNumberOfLinks == 1;
  return OpenedTarget{fd, true, single};
}

// ReplaceFileW carries the old file's attributes over when it replaces it.
bool KeepAttributes(int, int) {
  return true;
}

bool SyncsToDisk(int fd) {
  return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_DISK;
}

void SyncFolder(const std::string&) {}
#else
// What a name typed for a save stands for.
struct Target {
  enum class Kind { Missing, Existing, Descriptor, Unusable } kind;
  std::string path;     // Missing, Existing: the file, symbolic links followed
  int descriptor = -1;  // Descriptor: the program's own descriptor
};

// The descriptor of this program that path names: /dev/stdin, /dev/stdout,
// /dev/stderr, /dev/fd/N or /proc/self/fd/N, by whatever folder links lead
// there; -1 for any other path.
int OwnDescriptor(const fs::path& path) {
  std::error_code error;
  fs::path folder =
      fs::canonical(path.has_parent_path() ? path.parent_path() : fs::path("."), error);
  if (error) return -1;
  std::string file = path.filename().string();
  if (folder == "/dev") {
    if (file == "stdin") return 0;
    if (file == "stdout") return 1;
    if (file == "stderr") return 2;
    return -1;
  }
  fs::path process = "/proc/" + std::to_string(::getpid());
  bool descriptors =
      folder == "/dev/fd" || folder == process / "fd" ||
      (folder.filename() == "fd" && folder.parent_path().parent_path() == process / "task");
  if (!descriptors || file.empty() || file.size() > 9 ||
      !std::all_of(file.begin(), file.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return -1;
  }
  return std::stoi(file);
}

// Follows symbolic links from name to the file they finally name. A loop, or
// a name whose status cannot be read for another reason than that it does
// not exist, is unusable.
Target FindTarget(const std::string& name) {
  fs::path path(name);
  for (int hops = 0; hops <= 40; ++hops) {
    if (int fd = OwnDescriptor(path); fd >= 0) return {Target::Kind::Descriptor, path.string(), fd};
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) {
      return {errno == ENOENT ? Target::Kind::Missing : Target::Kind::Unusable, path.string()};
    }
    if (!S_ISLNK(status.st_mode)) return {Target::Kind::Existing, path.string()};
    std::error_code error;
    fs::path next = fs::read_symlink(path, error);
    if (error) return {Target::Kind::Unusable, path.string()};
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return {Target::Kind::Unusable, path.string()};  // as the system counts a loop
}

// Opened without waiting (a pipe without a reader fails at once rather than
// hang the program), then set to wait as writing goes on.
std::optional<OpenedTarget> OpenTarget(const std::string& target) {
  int fd = OpenPath(target, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat status;
  int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &status) != 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    CloseFile(fd);
    return std::nullopt;
  }
  return OpenedTarget{fd, S_ISREG(status.st_mode), status.st_nlink == 1};
}

// The names of a file's extended attributes (its ACLs among them); nothing
// when they cannot be read.
std::optional<std::vector<std::string> > AttributeNames(int fd) {
  std::string list;
  for (;;) {
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP) return std::vector<std::string>();
      return std::nullopt;
    }
    list.resize(static_cast<std::size_t>(size));
    size = ::flistxattr(fd, list.data(), list.size());
    if (size >= 0) {
      list.resize(static_cast<std::size_t>(size));
      break;
    }
    if (errno != ERANGE) return std::nullopt;  // else it grew meanwhile: again
  }
  std::vector<std::string> names;  // each ends with a NUL
  for (std::size_t at = 0; at < list.size();) {
    std::size_t end = std::min(list.find('\0', at), list.size());
    names.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

std::optional<std::string> AttributeValue(int fd, const std::string& name) {
  std::string value;
  for (;;) {
    ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(size));
    size = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (size >= 0) {
      value.resize(static_cast<std::size_t>(size));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

// Gives the file to exactly the extended attributes of the file from, ACLs
// included; false when one cannot be read or set by this user.
bool CopyExtendedAttributes(int from, int to) {
  std::optional<std::vector<std::string> > wanted = AttributeNames(from);
  std::optional<std::vector<std::string> > present = AttributeNames(to);
  if (!wanted || !present) return false;
  // A new file may have some of its own, such as an ACL from the folder.
  for (const std::string& name : *present) {
    if (std::find(wanted->begin(), wanted->end(), name) == wanted->end() &&
        ::fremovexattr(to, name.c_str()) != 0) {
      return false;
    }
  }
  for (const std::string& name : *wanted) {
    std::optional<std::string> value = AttributeValue(from, name);
    if (!value) return false;
    // One that the new file already has, such as a security label, is left alone.
    if (AttributeValue(to, name) == value) continue;
    if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) return false;
  }
  return true;
}

// Gives the temporary file to the mode, owner, group, ACLs and extended
// attributes of the old file from; false when this user cannot, and the
// renamed file would then not be the same file to everyone who uses it. The
// owner and group come first, as setting them clears set-id bits and file
// capabilities; the mode comes last, as setting an ACL changes it.
bool KeepAttributes(int from, int to) {
  struct stat old, now;
  if (::fstat(from, &old) != 0) return false;
  if (::fchown(to, old.st_uid, old.st_gid) != 0) return false;
  if (!CopyExtendedAttributes(from, to)) return false;
  if (::fchmod(to, old.st_mode & 07777) != 0) return false;
  // The system drops what this user may not set, such as the set-group-id bit.
  return ::fstat(to, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
}

bool SyncsToDisk(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
}

// Makes a rename in the folder of target last through a power cut.
void SyncFolder(const std::string& target) {
  fs::path folder = fs::path(target).parent_path();
  int dir = OpenPath(folder.empty() ? "." : folder.string(), O_RDONLY);
  if (dir >= 0) {
    ::fsync(dir);
    CloseFile(dir);
  }
}

// A copy of the program's own descriptor fd, for writing through it at its
// offset; -1 when fd is not open for writing.
int CopyOwnDescriptor(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return -1;
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}
#endif

}  // namespace

SaveSystemCalls& saveSystemCalls() {
  static SaveSystemCalls calls{SystemWrite, SystemSync, SystemRename, SystemTruncate};
  return calls;
}

SaveFile::SaveFile(Way way, int descriptor, std::string target, std::string temporary)
    : way_(way),
      descriptor_(descriptor),
      target_(std::move(target)),
      temporary_(std::move(temporary)) {}

SaveFile::SaveFile(SaveFile&& other) noexcept
    : way_(other.way_),
      descriptor_(std::exchange(other.descriptor_, -1)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      written_(other.written_),
      failed_(other.failed_) {}

SaveFile::~SaveFile() {
  Abandon();
}

std::optional<SaveFile> SaveFile::Open(const std::string& name) {
  // The system would take a name only up to a NUL byte: another file.
  if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
#ifdef _WIN32
  std::string target = ResolveLinks(fs::path(name)).string();
  std::error_code error;
  fs::file_type type = fs::status(target, error).type();
  if (type == fs::file_type::none) return std::nullopt;  // the status could not be read
  bool exists = type != fs::file_type::not_found;
#else
  Target found = FindTarget(name);
  if (found.kind == Target::Kind::Unusable) return std::nullopt;
  if (found.kind == Target::Kind::Descriptor) {
    int fd = CopyOwnDescriptor(found.descriptor);
    if (fd < 0) return std::nullopt;
    return SaveFile(Way::Stream, fd, found.path);
  }
  std::string target = found.path;
  bool exists = found.kind == Target::Kind::Existing;
#endif
  if (exists) return OpenExisting(target);
  std::string temporary;
  int fd = CreateTemporary(target, kNewFileMode, temporary);
  if (fd < 0) return std::nullopt;
  return SaveFile(Way::Replace, fd, target, temporary);
}

std::optional<SaveFile> SaveFile::OpenNew(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
  std::string temporary;
  int fd = CreateTemporary(name, kNewFileMode, temporary);
  if (fd < 0) return std::nullopt;
  return SaveFile(Way::New, fd, name, temporary);
}

// Replaces the file when the result is the same file to all its users, and
// otherwise writes into it.
std::optional<SaveFile> SaveFile::OpenExisting(const std::string& target) {
  std::optional<OpenedTarget> opened = OpenTarget(target);
  if (!opened) return std::nullopt;
  if (!opened->regular) return SaveFile(Way::Stream, opened->descriptor, target);
  if (opened->singleLink) {
    std::string temporary;
    int replacement = CreateTemporary(target, kPrivateMode, temporary);
    if (replacement < 0 && errno != EACCES && errno != EPERM) {
      // Not a matter of rights (a full disk, say): writing in place would fail too, half way.
      CloseFile(opened->descriptor);
      return std::nullopt;
    }
    if (replacement >= 0) {
      if (KeepAttributes(opened->descriptor, replacement)) {
        CloseFile(opened->descriptor);
        return SaveFile(Way::Replace, replacement, target, temporary);
      }
      CloseFile(replacement);
      std::remove(temporary.c_str());
    }
  }
  return SaveFile(Way::InPlace, opened->descriptor, target);
}

bool SaveFile::Write(std::string_view bytes) {
  if (failed_ || !WriteAll(descriptor_, bytes)) {
    failed_ = true;
    return false;
  }
  written_ += bytes.size();
  return true;
}

bool SaveFile::Commit() {
  if (failed_) return false;
  SignalsDeferred deferred;
  if (way_ == Way::Replace) return CommitReplace();
  if (way_ == Way::New) return CommitNew();
  bool done = way_ == Way::InPlace
                  ? saveSystemCalls().truncate(descriptor_, written_) == 0 &&
                        saveSystemCalls().sync(descriptor_) == 0
                  : !SyncsToDisk(descriptor_) || saveSystemCalls().sync(descriptor_) == 0;
  done = CloseFile(std::exchange(descriptor_, -1)) == 0 && done;
  failed_ = !done;
  return done;
}

bool SaveFile::CommitReplace() {
  bool done = saveSystemCalls().sync(descriptor_) == 0;
  done = CloseFile(std::exchange(descriptor_, -1)) == 0 && done;
  if (done) {
    errno = 0;
    if (saveSystemCalls().rename(temporary_.c_str(), target_.c_str()) == 0) {
      temporary_.clear();
      SyncFolder(target_);
      return true;
    }
    // Refused for this file (one mounted on its own, say), though it may be
    // written: it is written in place, as any program would.
    done = (errno == EBUSY || errno == EXDEV || errno == EPERM || errno == EACCES) &&
           WriteInPlaceFromTemporary();
  }
  Abandon();
  failed_ = !done;
  return done;
}

bool SaveFile::CommitNew() {
  bool done = saveSystemCalls().sync(descriptor_) == 0;
  done = CloseFile(std::exchange(descriptor_, -1)) == 0 && done;
  if (done && RenameUnlessTaken(temporary_.c_str(), target_.c_str()) == 0) {
    temporary_.clear();
    SyncFolder(target_);
    return true;
  }
  const int error = errno;
  Abandon();
  failed_ = true;
  errno = error;
  return false;
}

// Writes the temporary file's bytes into the target itself.
bool SaveFile::WriteInPlaceFromTemporary() {
  std::optional<OpenedTarget> opened = OpenTarget(target_);
  if (!opened) return false;
  SaveFile direct(opened->regular ? Way::InPlace : Way::Stream, opened->descriptor, target_);
  int source = OpenPath(temporary_, kReadFlags);
  if (source < 0) return false;
  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  long got;
  while ((got = ReadSome(source, block.get(), kCopyBlock)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || !direct.Write(std::string_view(block.get(), static_cast<std::size_t>(got))))
      break;
  }
  CloseFile(source);
  return got == 0 && direct.Commit();
}

void SaveFile::Abandon() {
  if (descriptor_ >= 0) {
    CloseFile(descriptor_);
    descriptor_ = -1;
  }
  if (!temporary_.empty()) {
    std::remove(temporary_.c_str());
    temporary_.clear();
  }
}
