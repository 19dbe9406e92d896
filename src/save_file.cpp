#include "save_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
long SystemWrite(int fd, const void* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(size));
}
int SystemSync(int fd) {
  return _commit(fd);
}
int SystemRename(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}
int CloseFile(int fd) {
  return _close(fd);
}
int ProcessId() {
  return _getpid();
}
constexpr int kCreateFlags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY;
constexpr int kCreateMode = _S_IREAD | _S_IWRITE;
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
int CloseFile(int fd) {
  return ::close(fd);
}
int ProcessId() {
  return static_cast<int>(::getpid());
}
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
constexpr int kCreateMode = 0666;  // less the umask, as for any new file
#endif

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

// Temporary files of a save of target start with this.
std::string TemporaryPrefix(const std::string& target) {
  fs::path path(target);
  return (path.parent_path() / ("." + path.filename().string() + ".stukel-tmp-")).string();
}

}  // namespace

SaveSystemCalls& saveSystemCalls() {
  static SaveSystemCalls calls{SystemWrite, SystemSync, SystemRename};
  return calls;
}

SaveFile::SaveFile(int descriptor, std::string temporary, std::string target, bool inPlace)
    : descriptor_(descriptor),
      temporary_(inPlace ? std::string() : std::move(temporary)),
      target_(std::move(target)) {}

SaveFile::SaveFile(SaveFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)),
      failed_(other.failed_) {
  other.temporary_.clear();
}

SaveFile::~SaveFile() {
  Abandon();
}

std::optional<SaveFile> SaveFile::Open(const std::string& name) {
  // The system would take a name only up to a NUL byte: another file.
  if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
  fs::path target = ResolveLinks(fs::path(name));
  std::error_code error;
  fs::file_status status = fs::status(target, error);
  bool exists = fs::exists(status);
  if (exists && fs::is_directory(status)) return std::nullopt;

  if (exists && !fs::is_regular_file(status)) {
    // A device or a pipe cannot be replaced: it is written directly, and
    // only if it takes writing at once (a pipe without a reader does not).
#ifdef _WIN32
    int fd = _open(target.string().c_str(), _O_WRONLY | _O_BINARY);
#else
    int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
#endif
    if (fd < 0) return std::nullopt;
    return SaveFile(fd, std::string(), target.string(), true);
  }

  [[maybe_unused]] int mode = kCreateMode;
  if (exists) {
    // The target must take writing, as it would if it were written in place.
#ifdef _WIN32
    int probe = _open(target.string().c_str(), _O_WRONLY | _O_BINARY);
#else
    int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
#endif
    if (probe < 0) return std::nullopt;
    CloseFile(probe);
    mode = static_cast<int>(status.permissions() & fs::perms::mask);
  }

  static std::atomic<unsigned> counter{0};
  std::string prefix = TemporaryPrefix(target.string());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = prefix + std::to_string(ProcessId()) + "-" + std::to_string(counter++);
#ifdef _WIN32
    int fd = _open(temporary.c_str(), kCreateFlags, kCreateMode);
#else
    int fd = ::open(temporary.c_str(), kCreateFlags, kCreateMode);
#endif
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
#ifndef _WIN32
    if (exists) {
      // Keep the old file's permission bits and, where allowed, its owner.
      struct stat old;
      if (::stat(target.c_str(), &old) == 0) {
        [[maybe_unused]] int ignored = ::fchown(fd, old.st_uid, old.st_gid);
      }
      ::fchmod(fd, static_cast<mode_t>(mode));
    }
#endif
    return SaveFile(fd, temporary, target.string(), false);
  }
  return std::nullopt;
}

bool SaveFile::Write(std::string_view bytes) {
  while (!failed_ && !bytes.empty()) {
    long written = saveSystemCalls().write(descriptor_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failed_ = true;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return !failed_;
}

bool SaveFile::Commit() {
  if (failed_) return false;
  if (temporary_.empty()) {  // written in place: nothing to replace
    bool closed = CloseFile(descriptor_) == 0;
    descriptor_ = -1;
    return closed;
  }
  bool done = saveSystemCalls().sync(descriptor_) == 0;
  done = CloseFile(descriptor_) == 0 && done;
  descriptor_ = -1;
  done = done && saveSystemCalls().rename(temporary_.c_str(), target_.c_str()) == 0;
  if (!done) {
    failed_ = true;
    return false;
  }
  temporary_.clear();
#ifndef _WIN32
  // Make the rename itself last through a power cut.
  fs::path folder = fs::path(target_).parent_path();
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
#endif
  return true;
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
