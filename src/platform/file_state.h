// A file's identity and state as the system tells them: whether two names or
// descriptors lead to one file, and whether a file changed between two looks
// at it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Which file it is: the same through every name and link of one file,
// different for a file that replaced it by a rename.
struct FileIdentity {
  std::uint64_t device = 0;  // POSIX st_dev, Windows the volume's serial number
  std::uint64_t file = 0;    // POSIX st_ino, Windows the file index

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file as one look found it. Two looks are equal unless it was replaced,
// written, cut or touched in between (on Windows: unless it was replaced or
// its size or last-write time differ).
struct FileState {
  FileIdentity identity;
  std::uint64_t size = 0;
  // The last modification (Windows: the last write), in nanoseconds since
  // 1970.
  std::int64_t modified = 0;
  // POSIX the last change of the file's status, in nanoseconds since 1970:
  // it also moves when someone writes the file and puts its modification
  // time back. Windows 0.
  std::int64_t changed = 0;

  friend bool operator==(const FileState&, const FileState&) = default;
};

// The state of the file that name stands for, symbolic links followed;
// nothing, with errno set, when there is none or it cannot be read.
std::optional<FileState> StateOfNamedFile(const std::string& name);
// The state of the file name when that name itself is a file with bytes
// of this user's own (POSIX: of the effective user id; Windows: owned by
// the user's account, or by the owner the user's token gives new files);
// nothing for a symbolic link, a folder, a device, a pipe, another user's
// file, or none.
std::optional<FileState> StateOfOwnPlainFile(const std::string& name);
// The state of the file open at descriptor.
std::optional<FileState> StateOfOpenFile(int descriptor);

}  // namespace platform
