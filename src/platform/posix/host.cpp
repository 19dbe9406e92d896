// Users, hosts and processes on POSIX systems: the user database, the host
// name, kill(pid, 0), on Linux the boot's id, the process id namespace and
// start times of /proc, getentropy and localtime_r.
#include "platform/host.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// Calls use with the user database's entry for the real user id, when it
// has one; returns what use returns, or fallback.
template <typename Use>
std::string WithOwnEntry(Use use, std::string fallback) {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  for (;;) {
    passwd entry;
    passwd* found = nullptr;
    int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return found != nullptr ? use(*found) : fallback;
  }
}

}  // namespace

int ProcessId() {
  return static_cast<int>(::getpid());
}

// A process of another user cannot be signalled, but it lives.
bool ProcessIsAlive(int processId) {
  if (processId <= 0) return false;  // kill() would take these for process groups
  return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

namespace {

// The first line of a small file of the system's, without its line end;
// nothing when it cannot be read.
[[maybe_unused]] std::optional<std::string> FirstLine(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::string bytes(1024, '\0');
  ssize_t got;
  do {
    got = ::read(fd, bytes.data(), bytes.size());
  } while (got < 0 && errno == EINTR);
  const int error = errno;
  ::close(fd);
  if (got <= 0) {
    errno = got == 0 ? EIO : error;
    return std::nullopt;
  }
  bytes.resize(static_cast<std::size_t>(got));
  return bytes.substr(0, bytes.find('\n'));
}

#ifdef __linux__

// The parts of a mark: the boot's id, the number of the process id
// namespace, the start time in clock ticks since the boot.
struct Mark {
  std::string boot;
  std::string space;
  std::string start;
};

std::string Joined(const Mark& mark) {
  return mark.boot + "/" + mark.space + "/" + mark.start;
}

std::optional<Mark> Split(std::string_view text) {
  const std::size_t first = text.find('/');
  const std::size_t second = first == std::string_view::npos ? first : text.find('/', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  Mark mark{std::string(text.substr(0, first)),
            std::string(text.substr(first + 1, second - first - 1)),
            std::string(text.substr(second + 1))};
  if (mark.boot.empty() || mark.space.empty() || mark.start.empty()) return std::nullopt;
  return mark;
}

// The start time of the process whose folder of /proc is folder ("self" or
// its id): the 22nd field of its stat, after the name in parentheses (which
// may hold blanks and parentheses itself). Nothing, with errno set, when it
// cannot be read.
std::optional<std::string> StartTime(const std::string& folder) {
  std::optional<std::string> stat = FirstLine("/proc/" + folder + "/stat");
  if (!stat) return std::nullopt;
  std::size_t at = stat->rfind(')');
  if (at == std::string::npos) return std::nullopt;
  // Fields 3 to 21 come before it.
  for (int field = 3; field <= 22; ++field) {
    at = stat->find(' ', at + 1);
    if (at == std::string::npos) return std::nullopt;
  }
  std::string start = stat->substr(at + 1, stat->find(' ', at + 1) - at - 1);
  if (start.empty()) return std::nullopt;
  return start;
}

// This process's boot id and id namespace; nothing when /proc does not
// tell, or is not of this process's id namespace (its "self" is not this
// process's id), so that the ids of other processes cannot be looked up
// there.
std::optional<Mark> OwnPlace() {
  std::optional<std::string> boot = FirstLine("/proc/sys/kernel/random/boot_id");
  char link[64] = {};
  const ssize_t size = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
  char self[32] = {};
  const ssize_t selfSize = ::readlink("/proc/self", self, sizeof self - 1);
  if (!boot || size <= 0 || selfSize <= 0 ||
      std::string_view(self, static_cast<std::size_t>(selfSize)) != std::to_string(::getpid())) {
    return std::nullopt;
  }
  std::string_view space(link, static_cast<std::size_t>(size));  // pid:[4026531836]
  const std::size_t open = space.find('['), close = space.find(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  return Mark{*boot, std::string(space.substr(open + 1, close - open - 1)), {}};
}

#endif

}  // namespace

std::string ProcessMark() {
#ifdef __linux__
  std::optional<Mark> place = OwnPlace();
  std::optional<std::string> start = StartTime("self");
  if (!place || !start) return std::string();
  place->start = *start;
  return Joined(*place);
#else
  return std::string();
#endif
}

// A process that cannot be signalled for want of rights lives; one that
// kill() finds nowhere is gone, where no id namespace hides it.
ProcessLife LifeOfProcess(int processId, std::string_view mark) {
  if (processId <= 0) return ProcessLife::Gone;
#ifdef __linux__
  std::optional<Mark> found = Split(mark);
  std::optional<Mark> own = OwnPlace();
  if (!found || !own) return ProcessLife::Unknown;
  if (found->boot != own->boot) return ProcessLife::Gone;  // the host has started anew
  if (found->space != own->space) return ProcessLife::Unknown;
  std::optional<std::string> start = StartTime(std::to_string(processId));
  if (!start) {
    const bool none = ::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH;
    return none ? ProcessLife::Gone : ProcessLife::Unknown;
  }
  return *start == found->start ? ProcessLife::Running : ProcessLife::Gone;
#else
  if (!mark.empty()) return ProcessLife::Unknown;
  return ProcessIsAlive(processId) ? ProcessLife::Running : ProcessLife::Gone;
#endif
}

bool RandomBytes(void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  while (size > 0) {
    const std::size_t piece = size < 256 ? size : 256;  // the most getentropy gives at once
    if (::getentropy(bytes, piece) != 0) return false;
    bytes += piece;
    size -= piece;
  }
  return true;
}

std::string LoginName() {
  return WithOwnEntry([](const passwd& entry) { return std::string(entry.pw_name); },
                      std::to_string(::getuid()));
}

// The comment's fields are separated by commas: the full name, then the
// office, the phones and the like.
std::string UserFullName() {
  return WithOwnEntry(
      [](const passwd& entry) {
        std::string comment = entry.pw_gecos != nullptr ? entry.pw_gecos : "";
        return comment.substr(0, comment.find(','));
      },
      "");
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

std::string Utf8FromSystemText(std::string_view text) {
  return std::string(text);
}

std::string SystemTextFromUtf8(std::string_view text) {
  return std::string(text);
}

std::optional<std::tm> LocalTime(std::time_t when) {
  std::tm broken{};
  if (::localtime_r(&when, &broken) == nullptr) return std::nullopt;
  return broken;
}

}  // namespace platform
