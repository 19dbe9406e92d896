// Files' identity and state on Windows: GetFileInformationByHandle, on a
// handle of the file that a name stands for or of a descriptor.
#include "platform/file_state.h"

#include <io.h>
#include <windows.h>
// windows.h first: aclapi.h needs its types.
#include <aclapi.h>

#include <cerrno>

#include "rights.h"
#include "wide.h"

namespace platform {

namespace {

std::uint64_t Join(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

std::optional<FileState> StateOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) {
    errno = EIO;
    return std::nullopt;
  }
  // A file time counts 100 ns since 1601; 1970 came 11644473600 s later.
  constexpr std::int64_t kTicksTo1970 = 116444736000000000;
  const auto written = static_cast<std::int64_t>(
      Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
  FileState state;
  state.identity = {info.dwVolumeSerialNumber, Join(info.nFileIndexHigh, info.nFileIndexLow)};
  state.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
  state.modified = (written - kTicksTo1970) * 100;
  return state;
}

}  // namespace

// Opened to read its attributes alone, sharing everything, so that no
// program that has the file open is disturbed; links are followed, and a
// folder opens too.
std::optional<FileState> StateOfNamedFile(const std::string& name) {
  HANDLE handle = CreateFileW(FullWidePath(name.c_str()).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoOfOpen(GetLastError());
    return std::nullopt;
  }
  std::optional<FileState> state = StateOfHandle(handle);
  CloseHandle(handle);
  return state;
}

// The name itself is opened, not what a link there points to.
std::optional<FileState> StateOfOwnPlainFile(const std::string& name) {
  HANDLE handle =
      CreateFileW(FullWidePath(name.c_str()).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoOfOpen(GetLastError());
    return std::nullopt;
  }
  std::optional<FileState> state;
  BY_HANDLE_FILE_INFORMATION info;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR security = nullptr;
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
      GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &security) == ERROR_SUCCESS &&
      IsOwnSid(owner)) {
    state = StateOfHandle(handle);
  } else {
    errno = EPERM;
  }
  if (security != nullptr) LocalFree(security);
  CloseHandle(handle);
  return state;
}

std::optional<FileState> StateOfOpenFile(int descriptor) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return std::nullopt;
  }
  return StateOfHandle(handle);
}

}  // namespace platform
