// Files as the system keeps them, through descriptors: opening, reading and
// writing, syncing, cutting, replacing one by another, and what a name
// given for a save stands for. A call that fails returns -1 (or false, or
// nothing) and sets errno, as the C library's do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// ---- Names ----

// A file name as std::filesystem takes it, and back. The program's names
// are what the system's calls take: bytes on POSIX; on Windows text in the
// console's code page, as the command line and typed answers give them,
// which std::filesystem would read in the ANSI code page instead.
std::filesystem::path PathOf(const std::string& name);
std::string NameOf(const std::filesystem::path& path);
// A name of the existing file or folder path that is both the program's
// (as NameOf gives) and what the C library's fopen takes, for libraries
// that open files so: POSIX the path's own; Windows, whose fopen reads a
// name in the ANSI code page rather than the console's, the path's name or
// its short (8.3) form's where it is the same in both code pages (ASCII
// always is). Nothing when neither is.
std::optional<std::string> CLibraryName(const std::filesystem::path& path);

// ---- Descriptors ----

// Opens the file name for reading.
int OpenToRead(const std::string& name);
// What a descriptor open for reading leads to.
struct Readable {
  enum class Kind {
    File,    // bytes that stay: size tells how many, and ReadAt reads any of
             // them, on several threads at once
    Folder,  // nothing to read
    Stream,  // a pipe, a device, a terminal: read in order with ReadSome
  };
  Kind kind;
  std::uint64_t size = 0;  // of a File
};
std::optional<Readable> DescribeReadable(int descriptor);
// Reads up to size bytes of a File from offset on, leaving the descriptor's
// own position alone; 0 at the end.
long ReadAt(int descriptor, void* data, std::size_t size, std::uint64_t offset);
// Opens the file name for reading only when that name itself is a file
// with bytes, for a file that anyone may have put in a shared folder: a
// symbolic link is not followed, a pipe is not waited on, and a device or a
// folder is not opened (each fails, with errno ELOOP or EINVAL).
int OpenPlainFileToRead(const std::string& name);
// Creates the file name for writing; fails with EEXIST when a file has that
// name, a symbolic link too (which is never followed). A Private file is for
// its creator alone until it is given the permissions of the file it is to
// replace (KeepAttributes). A Public one is readable by everyone who may read
// its folder, whatever the umask (on Windows: as its folder's rights pass
// it on, as a Usual one).
enum class Permissions { Usual, Private, Public };
int CreateNewFile(const std::string& name, Permissions permissions);
// Creates the file name as CreateNewFile does, readable by no one who may
// not read the file model: on POSIX with model's permission bits at most
// (less the umask, its group's bits only when it has model's group), on
// Windows with model's ACL. Private where model cannot be looked at.
int CreateNewFileLike(const std::string& name, const std::string& model);
// Reads up to size bytes; 0 at the end.
long ReadSome(int descriptor, void* data, std::size_t size);
// Writes up to size bytes; returns how many it wrote.
long WriteSome(int descriptor, const void* data, std::size_t size);
// Flushes what was written to the disk.
int SyncFile(int descriptor);
// Starts writing size bytes from offset to the disk without waiting for
// them, so that the SyncFile at the end has less left to wait for. Where
// the system cannot, nothing happens.
void StartWriteback(int descriptor, std::uint64_t offset, std::uint64_t size);
// Whether SyncFile has a disk to flush to: a file or a disk, not a device,
// a pipe or a terminal.
bool SyncsToDisk(int descriptor);
// Cuts the file to size bytes.
int TruncateFile(int descriptor, std::uint64_t size);
int CloseFile(int descriptor);

// ---- Advisory locks ----

// Opens the file name (links followed) to hold a lock on it; -1 when it is
// no file with bytes or cannot be opened. A pipe is not waited on.
int OpenToLock(const std::string& name);
// Takes an exclusive lock on the file open at descriptor without waiting:
// Busy while another holds one. Such locks bind only those who take them
// (flock on POSIX; on Windows LockFileEx on a byte far beyond any content,
// so that reading and writing the file go on); closing the descriptor lets
// go of it.
enum class LockTry { Taken, Busy, Failed };
LockTry TryLockExclusive(int descriptor);

// ---- Changing names ----

// Puts the file from in place of to, in one step. On Windows the replaced
// file's ACLs and attributes carry over; a refusal of the replacement
// (rights, a file in use) fails with EACCES.
int RenameOver(const char* from, const char* to);
// Gives from the name to; fails with EEXIST when a file has that name.
int RenameUnlessTaken(const char* from, const char* to);
// Removes the file name. Allocates nothing on POSIX; on Windows it fails
// with ENOMEM rather than throw where memory has run out, so that it may be
// called on the way out of a failure.
int RemoveFile(const std::string& name);
// Makes a rename in the folder of path last through a power cut.
void SyncFolder(const std::string& path);
// The longest file name that folder takes.
std::size_t NameMax(const std::filesystem::path& folder);

// ---- Saving over a name ----

// What a name given for a save stands for, symbolic links followed.
struct SaveTarget {
  enum class Kind {
    Missing,    // no file has the name: path is where the new one goes
    Existing,   // a file, a device or a pipe: path names it
    OwnStream,  // an output of the program (/dev/stdout, /dev/fd/N and the
                // like): descriptor is a copy of it, writing at its offset
    Unusable,   // a loop of links, a status that cannot be read, an own
                // descriptor that is not open for writing
  };
  Kind kind;
  std::string path;
  int descriptor = -1;
};
SaveTarget FindSaveTarget(const std::string& name);

// An existing file opened for writing in place, neither created nor cut.
struct OpenedTarget {
  int descriptor;
  bool regular;     // a file with bytes, not a device, pipe or socket
  bool singleLink;  // no other name links to it
};
// Opened without waiting: a pipe without a reader fails at once rather than
// hang the program.
std::optional<OpenedTarget> OpenToWriteInPlace(const std::string& path);

// Gives the file to the mode, owner, group, ACLs and extended attributes of
// the file from; false when this user cannot, and the one would then not
// stand for the other to everyone who uses it. (Windows carries them over
// in RenameOver.)
bool KeepAttributes(int from, int to);

// While it lives, a write into a pipe without a reader fails with EPIPE on
// this thread instead of raising the signal that would end the program, and
// such a signal that it raised is taken off; errno stays as the write left
// it. (Windows has no such signal.)
class PipeSignalHeld {
 public:
  PipeSignalHeld();
  ~PipeSignalHeld();
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  bool blockedBefore_ = false;
  bool pendingBefore_ = false;
};

}  // namespace platform
