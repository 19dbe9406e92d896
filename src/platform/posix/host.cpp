// Users, hosts and processes on POSIX systems: the user database, the host
// name, kill(pid, 0) and localtime_r.
#include "platform/host.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
