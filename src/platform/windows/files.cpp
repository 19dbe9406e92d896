// Files on Windows, through the C runtime's descriptors in binary mode,
// opened by their wide names, and replacements by ReplaceFileW, which keeps
// the replaced file's ACLs and attributes.
#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>

#include "rights.h"
#include "wide.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

int OpenPath(const std::string& name, int flags, int mode = 0) {
  return _wopen(WideConsoleText(name).c_str(), flags | _O_BINARY, mode);
}

// The most that the runtime reads or writes at once.
unsigned Piece(std::size_t size) {
  return static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
}

HANDLE HandleOf(int descriptor) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

}  // namespace

// ---- Names ----

fs::path PathOf(const std::string& name) {
  return fs::path(WideConsoleText(name));
}

std::string NameOf(const fs::path& path) {
  return ConsoleText(path.c_str());
}

namespace {

// A wide text in the ANSI code page, when every character is one of its own
// (not replaced by a default or a look-alike).
std::optional<std::string> InAnsiCodePage(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int wideSize = static_cast<int>(wide.size());
  BOOL defaulted = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize, nullptr,
                                       0, nullptr, &defaulted);
  if (size <= 0 || defaulted) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize, narrow.data(), size,
                      nullptr, &defaulted);
  if (defaulted) return std::nullopt;
  return narrow;
}

// A name that the console's code page and the ANSI code page both hold as
// the same bytes.
std::optional<std::string> InBothCodePages(const std::wstring& wide) {
  std::optional<std::string> ansi = InAnsiCodePage(wide);
  if (!ansi || ConsoleText(wide) != *ansi || WideConsoleText(*ansi) != wide) return std::nullopt;
  return ansi;
}

}  // namespace

// A folder named in another script than the code pages' has a short form
// of ASCII letters, where the volume keeps short names.
std::optional<std::string> CLibraryName(const fs::path& path) {
  const std::wstring& wide = path.native();
  if (std::optional<std::string> name = InBothCodePages(wide)) return name;
  const DWORD length = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (length == 0) return std::nullopt;
  std::wstring shortName(length, L'\0');
  const DWORD written = GetShortPathNameW(wide.c_str(), shortName.data(), length);
  if (written == 0 || written >= length) return std::nullopt;
  shortName.resize(written);
  return InBothCodePages(shortName);
}

// ---- Descriptors ----

// A folder does not open: the runtime refuses it.
int OpenToRead(const std::string& name) {
  return OpenPath(name, _O_RDONLY);
}

std::optional<Readable> DescribeReadable(int descriptor) {
  HANDLE handle = HandleOf(descriptor);
  if (GetFileType(handle) != FILE_TYPE_DISK) return Readable{Readable::Kind::Stream};
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size)) return std::nullopt;
  return Readable{Readable::Kind::File, static_cast<std::uint64_t>(size.QuadPart)};
}

// A read at an offset of its own, which the system takes on any thread.
long ReadAt(int descriptor, void* data, std::size_t size, std::uint64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (ReadFile(HandleOf(descriptor), data, Piece(size), &got, &at)) return static_cast<long>(got);
  if (GetLastError() == ERROR_HANDLE_EOF) return 0;
  errno = EIO;
  return -1;
}

namespace {

// The existing file name opened to read, shared every way so that others go
// on reading, writing and replacing it; flags go to CreateFileW. A
// descriptor where the file lies on a disk and accepts (if given) takes it;
// otherwise -1 with errno set.
int OpenSharedToRead(const std::string& name, DWORD flags,
                     bool (*accepts)(HANDLE handle) = nullptr) {
  HANDLE handle = CreateFileW(FullWidePath(name.c_str()).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoOfOpen(GetLastError());
    return -1;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK || (accepts != nullptr && !accepts(handle))) {
    CloseHandle(handle);
    errno = EINVAL;
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

}  // namespace

// The name itself is opened, not the file that a link there points to.
int OpenPlainFileToRead(const std::string& name) {
  return OpenSharedToRead(name, FILE_FLAG_OPEN_REPARSE_POINT, [](HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  });
}

// Windows files have a read-only flag, not permission bits: each kind is
// writable by its creator and takes its rights from its folder. (A
// temporary file takes the replaced file's in RenameOver.)
int CreateNewFile(const std::string& name, Permissions) {
  return OpenPath(name, _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
}

// CREATE_NEW fails on any name taken, a link's too.
int CreateNewFileLike(const std::string& name, const std::string& model) {
  std::unique_ptr<FileSecurity> security =
      FileSecurity::Like(model.empty() ? std::wstring() : FullWidePath(model.c_str()));
  if (!security) {
    errno = EACCES;
    return -1;
  }
  HANDLE handle = CreateFileW(FullWidePath(name.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              security->attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    errno =
        error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST : ErrnoOfOpen(error);
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

long ReadSome(int descriptor, void* data, std::size_t size) {
  return _read(descriptor, data, Piece(size));
}

long WriteSome(int descriptor, const void* data, std::size_t size) {
  return _write(descriptor, data, Piece(size));
}

int SyncFile(int descriptor) {
  return _commit(descriptor);
}

void StartWriteback(int, std::uint64_t, std::uint64_t) {}

bool SyncsToDisk(int descriptor) {
  return GetFileType(HandleOf(descriptor)) == FILE_TYPE_DISK;
}

int TruncateFile(int descriptor, std::uint64_t size) {
  return _chsize_s(descriptor, static_cast<long long>(size)) == 0 ? 0 : -1;
}

int CloseFile(int descriptor) {
  return _close(descriptor);
}

// ---- Advisory locks ----

// Shared every way, so that the roster's readers and its replacement go on.
int OpenToLock(const std::string& name) {
  return OpenSharedToRead(name, FILE_ATTRIBUTE_NORMAL);
}

// The byte locked lies far beyond any roster: Windows' locks bar reading
// and writing the bytes they cover.
LockTry TryLockExclusive(int descriptor) {
  OVERLAPPED at = {};
  at.Offset = 0;
  at.OffsetHigh = 0x7FFFFFFF;
  if (LockFileEx(HandleOf(descriptor), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &at)) {
    return LockTry::Taken;
  }
  const DWORD error = GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockTry::Busy
                                                                    : LockTry::Failed;
}

// ---- Changing names ----

int RenameOver(const char* from, const char* to) {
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

int RenameUnlessTaken(const char* from, const char* to) {
  if (MoveFileExW(FullWidePath(from).c_str(), FullWidePath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  DWORD error = GetLastError();
  errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : EIO;
  return -1;
}

int RemoveFile(const std::string& name) {
  try {
    return _wremove(WideConsoleText(name).c_str());
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return -1;
  }
}

// Windows opens no folder to flush it: a rename lasts as the file system's
// journal keeps it.
void SyncFolder(const std::string&) {}

std::size_t NameMax(const fs::path&) {
  return 255;
}

// ---- Saving over a name ----

namespace {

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

}  // namespace

SaveTarget FindSaveTarget(const std::string& name) {
  using Kind = SaveTarget::Kind;
  fs::path path = ResolveLinks(PathOf(name));
  std::error_code error;
  fs::file_type type = fs::status(path, error).type();
  std::string target = NameOf(path);
  if (type == fs::file_type::none) return {Kind::Unusable, target};  // no status could be read
  return {type == fs::file_type::not_found ? Kind::Missing : Kind::Existing, target};
}

std::optional<OpenedTarget> OpenToWriteInPlace(const std::string& path) {
  int fd = OpenPath(path, _O_WRONLY);
  if (fd < 0) return std::nullopt;
  HANDLE handle = HandleOf(fd);
  if (GetFileType(handle) != FILE_TYPE_DISK) return OpenedTarget{fd, false, false};
  BY_HANDLE_FILE_INFORMATION info;
  bool single = GetFileInformationByHandle(handle, &info) && info.nNumberOfLinks == 1;
  return OpenedTarget{fd, true, single};
}

// RenameOver carries the old file's ACLs and attributes over.
bool KeepAttributes(int, int) {
  return true;
}

PipeSignalHeld::PipeSignalHeld() {}
PipeSignalHeld::~PipeSignalHeld() {}

}  // namespace platform
