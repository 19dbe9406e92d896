// Files' identity and state on POSIX systems: stat and fstat, with the times
// in nanoseconds.
#include "platform/file_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The times are st_mtim and st_ctim by POSIX's names; some systems (macOS)
// call them st_mtimespec and st_ctimespec.
template <typename Status>
FileState StateOf(const Status& status) {
  FileState state;
  state.identity = {static_cast<std::uint64_t>(status.st_dev),
                    static_cast<std::uint64_t>(status.st_ino)};
  state.size = static_cast<std::uint64_t>(status.st_size);
  if constexpr (requires { status.st_mtim; }) {
    state.modified = Nanoseconds(status.st_mtim);
    state.changed = Nanoseconds(status.st_ctim);
  } else {
    state.modified = Nanoseconds(status.st_mtimespec);
    state.changed = Nanoseconds(status.st_ctimespec);
  }
  return state;
}

}  // namespace

std::optional<FileState> StateOfNamedFile(const std::string& name) {
  struct stat status;
  if (::stat(name.c_str(), &status) != 0) return std::nullopt;
  return StateOf(status);
}

std::optional<FileState> StateOfOwnPlainFile(const std::string& name) {
  struct stat status;
  if (::lstat(name.c_str(), &status) != 0) return std::nullopt;
  if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
    errno = EPERM;
    return std::nullopt;
  }
  return StateOf(status);
}

std::optional<FileState> StateOfOpenFile(int descriptor) {
  struct stat status;
  if (::fstat(descriptor, &status) != 0) return std::nullopt;
  return StateOf(status);
}

}  // namespace platform
