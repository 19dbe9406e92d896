// Users, hosts and processes on Windows: the account's names, the
// computer's DNS name, the process's exit code and localtime_s.
#include "platform/host.h"

#include <windows.h>
// windows.h first: security.h needs its types.
#define SECURITY_WIN32
#include <process.h>
#include <security.h>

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
