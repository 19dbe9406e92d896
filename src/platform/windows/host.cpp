// Users, hosts and processes on Windows: the account's names, the
// computer's DNS name, the process's exit code and creation time,
// BCryptGenRandom and localtime_s.
#include "platform/host.h"

#include <windows.h>
// windows.h first: security.h needs its types.
#define SECURITY_WIN32
#include <bcrypt.h>
#include <process.h>
#include <security.h>

#include <optional>
#include <string_view>

#include "wide.h"

namespace platform {

int ProcessId() {
  return _getpid();
}

// A process that is not ours to look at (another user's, a service) still
// lives; one that has ended keeps its id while a handle holds it, so its
// exit code tells.
bool ProcessIsAlive(int processId) {
  if (processId <= 0) return false;
  HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD status = 0;
  bool alive = GetExitCodeProcess(process, &status) && status == STILL_ACTIVE;
  CloseHandle(process);
  return alive;
}

namespace {

// When the process was created, in the system's file time; nothing when it
// cannot be asked.
std::optional<unsigned long long> CreationTime(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
  return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

constexpr std::string_view kCreated = "created-";

}  // namespace

// A process id is reused only after its process has ended: the creation
// time tells the process from a later one of its id.
std::string ProcessMark() {
  std::optional<unsigned long long> created = CreationTime(GetCurrentProcess());
  return created ? std::string(kCreated) + std::to_string(*created) : std::string();
}

ProcessLife LifeOfProcess(int processId, std::string_view mark) {
  if (processId <= 0) return ProcessLife::Gone;
  if (!mark.starts_with(kCreated)) return ProcessLife::Unknown;
  HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
  if (process == nullptr) {
    return GetLastError() == ERROR_INVALID_PARAMETER ? ProcessLife::Gone : ProcessLife::Unknown;
  }
  DWORD status = 0;
  std::optional<unsigned long long> created = CreationTime(process);
  const bool running = GetExitCodeProcess(process, &status) && status == STILL_ACTIVE;
  CloseHandle(process);
  if (!running) return ProcessLife::Gone;
  if (!created) return ProcessLife::Unknown;
  mark.remove_prefix(kCreated.size());
  return mark == std::to_string(*created) ? ProcessLife::Running : ProcessLife::Gone;
}

bool RandomBytes(void* data, std::size_t size) {
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(data), static_cast<ULONG>(size),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

std::string LoginName() {
  wchar_t name[257];  // UNLEN + 1
  DWORD size = sizeof name / sizeof name[0];
  if (!GetUserNameW(name, &size)) return std::string();
  return ConsoleText(name);
}

// The display name is known for domain and Microsoft accounts; a local
// account has none.
std::string UserFullName() {
  wchar_t name[512];
  ULONG size = sizeof name / sizeof name[0];
  if (!GetUserNameExW(NameDisplay, name, &size)) return std::string();
  return ConsoleText(name);
}

std::string HostName() {
  wchar_t name[256];
  DWORD size = sizeof name / sizeof name[0];
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return std::string();
  return ConsoleText(name);
}

std::string Utf8FromSystemText(std::string_view text) {
  return Utf8(WideConsoleText(text));
}

std::string SystemTextFromUtf8(std::string_view text) {
  return ConsoleText(WideUtf8(text));
}

std::optional<std::tm> LocalTime(std::time_t when) {
  std::tm broken{};
  if (localtime_s(&broken, &when) != 0) return std::nullopt;
  return broken;
}

}  // namespace platform
