// Files on POSIX systems: descriptors opened close-on-exec, renames that
// the system makes atomic, and a replacement given the old file's owner,
// group, mode, ACLs and extended attributes.
#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

int OpenPath(const std::string& name, int flags, int mode = 0) {
  return ::open(name.c_str(), flags | O_CLOEXEC, mode);
}

// fd when it is open on a regular file; otherwise fd is closed and -1
// returned, with errno EINVAL. A failed open's -1 passes through.
int OnlyIfPlainFile(int fd) {
  if (fd < 0) return -1;
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

// ---- Names ----

fs::path PathOf(const std::string& name) {
  return fs::path(name);
}

std::string NameOf(const fs::path& path) {
  return path.string();
}

std::optional<std::string> CLibraryName(const fs::path& path) {
  return path.string();
}

// ---- Descriptors ----

int OpenToRead(const std::string& name) {
  return OpenPath(name, O_RDONLY);
}

std::optional<Readable> DescribeReadable(int descriptor) {
  struct stat status;
  if (::fstat(descriptor, &status) != 0) return std::nullopt;
  if (S_ISDIR(status.st_mode)) return Readable{Readable::Kind::Folder};
  if (!S_ISREG(status.st_mode)) return Readable{Readable::Kind::Stream};
  return Readable{Readable::Kind::File, static_cast<std::uint64_t>(status.st_size)};
}

long ReadAt(int descriptor, void* data, std::size_t size, std::uint64_t offset) {
  return ::pread(descriptor, data, size, static_cast<off_t>(offset));
}

// O_NONBLOCK: opening a pipe would otherwise wait for a writer.
int OpenPlainFileToRead(const std::string& name) {
  return OnlyIfPlainFile(OpenPath(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
}

namespace {

constexpr int kCreateNew = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY;

// Closes and removes the file just created as descriptor, whose rights could
// not be set; returns -1 with errno as the failure left it.
int GiveUpNewFile(int descriptor, const std::string& name) {
  const int error = errno;
  CloseFile(descriptor);
  ::unlink(name.c_str());
  errno = error;
  return -1;
}

}  // namespace

int CreateNewFile(const std::string& name, Permissions permissions) {
  // A usual file is readable by all less the umask, as any new file.
  const int fd = OpenPath(name, kCreateNew, permissions == Permissions::Private ? 0600 : 0666);
  if (fd >= 0 && permissions == Permissions::Public && ::fchmod(fd, 0644) != 0) {
    return GiveUpNewFile(fd, name);
  }
  return fd;
}

// The umask takes from the model's bits what it takes from any new file's;
// the owner may always read and write its own.
int CreateNewFileLike(const std::string& name, const std::string& model) {
  struct stat old;
  if (::stat(model.c_str(), &old) != 0) return CreateNewFile(name, Permissions::Private);
  const int fd = OpenPath(name, kCreateNew, (old.st_mode & 0666) | 0600);
  struct stat made;
  if (fd < 0 || ::fstat(fd, &made) != 0 || made.st_gid == old.st_gid) return fd;
  // A group of its own would let others read it: the model's, or none.
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 &&
      ::fchmod(fd, made.st_mode & 0606) != 0) {
    return GiveUpNewFile(fd, name);
  }
  return fd;
}

long ReadSome(int descriptor, void* data, std::size_t size) {
  return ::read(descriptor, data, size);
}

long WriteSome(int descriptor, const void* data, std::size_t size) {
  return ::write(descriptor, data, size);
}

int SyncFile(int descriptor) {
  return ::fsync(descriptor);
}

void StartWriteback(int descriptor, std::uint64_t offset, std::uint64_t size) {
#ifdef __linux__
  ::sync_file_range(descriptor, static_cast<off_t>(offset), static_cast<off_t>(size),
                    SYNC_FILE_RANGE_WRITE);
#else
  (void)descriptor, (void)offset, (void)size;
#endif
}

bool SyncsToDisk(int descriptor) {
  struct stat status;
  return ::fstat(descriptor, &status) == 0 && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
}

int TruncateFile(int descriptor, std::uint64_t size) {
  return ::ftruncate(descriptor, static_cast<off_t>(size));
}

int CloseFile(int descriptor) {
  return ::close(descriptor);
}

// ---- Advisory locks ----

// Opened for writing where it may be, as locks over NFS need.
int OpenToLock(const std::string& name) {
  int fd = OpenPath(name, O_RDWR | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) fd = OpenPath(name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  return OnlyIfPlainFile(fd);
}

LockTry TryLockExclusive(int descriptor) {
  for (;;) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return LockTry::Taken;
    if (errno == EWOULDBLOCK) return LockTry::Busy;
    if (errno != EINTR) return LockTry::Failed;
  }
}

// ---- Changing names ----

int RenameOver(const char* from, const char* to) {
  return std::rename(from, to);
}

// A second link made and the first removed, where the file system takes
// links; otherwise a rename that the system refuses over a file (Linux).
int RenameUnlessTaken(const char* from, const char* to) {
  if (::link(from, to) == 0) return ::unlink(from) == 0 || errno == ENOENT ? 0 : -1;
  if (errno == EEXIST) return -1;
#ifdef __linux__
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
  return -1;
#endif
}

int RemoveFile(const std::string& name) {
  return std::remove(name.c_str());
}

void SyncFolder(const std::string& path) {
  fs::path folder = fs::path(path).parent_path();
  int dir = OpenPath(folder.empty() ? "." : folder.string(), O_RDONLY);
  if (dir >= 0) {
    ::fsync(dir);
    CloseFile(dir);
  }
}

std::size_t NameMax(const fs::path& folder) {
  long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : 255;
}

// ---- Saving over a name ----

namespace {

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

// A copy of the program's own descriptor, for writing through it at its
// offset; -1 when it is not open for writing.
int CopyOwnDescriptor(int descriptor) {
  int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return -1;
  return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

}  // namespace

// Follows symbolic links from name to the file they finally name. A loop, or
// a name whose status cannot be read for another reason than that it does
// not exist, is unusable.
SaveTarget FindSaveTarget(const std::string& name) {
  using Kind = SaveTarget::Kind;
  fs::path path(name);
  for (int hops = 0; hops <= 40; ++hops) {
    if (int own = OwnDescriptor(path); own >= 0) {
      int copy = CopyOwnDescriptor(own);
      return {copy >= 0 ? Kind::OwnStream : Kind::Unusable, path.string(), copy};
    }
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) {
      return {errno == ENOENT ? Kind::Missing : Kind::Unusable, path.string()};
    }
    if (!S_ISLNK(status.st_mode)) return {Kind::Existing, path.string()};
    std::error_code error;
    fs::path next = fs::read_symlink(path, error);
    if (error) return {Kind::Unusable, path.string()};
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return {Kind::Unusable, path.string()};  // as the system counts a loop
}

// Opened without waiting, then set to wait as writing goes on.
std::optional<OpenedTarget> OpenToWriteInPlace(const std::string& path) {
  int fd = OpenPath(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat status;
  int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &status) != 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    CloseFile(fd);
    return std::nullopt;
  }
  return OpenedTarget{fd, S_ISREG(status.st_mode), status.st_nlink == 1};
}

namespace {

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

}  // namespace

// The owner and group come first, as setting them clears set-id bits and
// file capabilities; the mode comes last, as setting an ACL changes it.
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

PipeSignalHeld::PipeSignalHeld() {
  sigset_t pipe, pending, previous;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigpending(&pending);
  pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe, &previous);
  blockedBefore_ = sigismember(&previous, SIGPIPE) == 1;
}

PipeSignalHeld::~PipeSignalHeld() {
  // The error of the write that it guarded stays for the caller to report.
  const int error = errno;
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  if (!pendingBefore_) {
    timespec noWait{};
    while (sigtimedwait(&pipe, nullptr, &noWait) == SIGPIPE) {
    }
  }
  if (!blockedBefore_) pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
  errno = error;
}

}  // namespace platform
