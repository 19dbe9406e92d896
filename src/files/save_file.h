// Saving a file without losing it. The usual save replaces the file: the new
// content goes to a temporary file beside the target, is flushed to the disk
// and only then renamed over the target, with the old file's mode, owner,
// group, ACLs and extended attributes; a failure or a crash at any moment
// leaves the old file or the new one whole. Where the renamed file would not
// be the same file to everyone who uses it (another name links to it, its
// owner, group or attributes cannot be carried over, the folder takes no new
// file, the rename is refused), the save writes into the file itself, which a
// crash can leave half written. Devices, pipes and the program's own output
// (/dev/stdout, /dev/fd/N and the like) are written as streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class SaveFile {
 public:
  // Prepares to save to the file name (a symbolic link is followed to the
  // file it names). Nothing when it cannot be written: a protected file, a
  // folder, a folder that does not exist, a pipe without a reader, a loop of
  // symbolic links, a name with a NUL byte; errno then tells why.
  static std::optional<SaveFile> Open(const std::string& name);

  // Prepares to save to name as a new file: committing fails (with errno
  // EEXIST) and writes nothing there when a file of that name has come to
  // exist meanwhile. Given like, the file is readable by no one who may not
  // read the file like (platform::CreateNewFileLike).
  static std::optional<SaveFile> OpenNew(const std::string& name, const std::string& like = {});

  SaveFile(SaveFile&& other) noexcept;
  SaveFile& operator=(SaveFile&&) = delete;
  ~SaveFile();  // abandons an uncommitted save

  // Writes all of bytes; false once anything failed. A write that waits (a
  // pipe, a slow device) is a safe point (core/interrupt.h).
  bool Write(std::string_view bytes);
  // Flushes to the disk and puts the new content in place. Signals wait
  // until it is done: it is not stopped halfway.
  bool Commit();
  // Whether stopping before Commit leaves the target as it was (a temporary
  // file is written) or a stream cut short; false when the save writes into
  // the target itself, which must then not stop halfway.
  bool StopsCleanly() const { return way_ != Way::InPlace; }
  // Whether the target is a file, which keeps what was saved, rather than
  // a stream (a pipe, a device, an output of the program).
  bool IsFile() const { return way_ != Way::Stream; }
  // Whether the save goes to a terminal (/dev/tty, or the program's own
  // output on one).
  bool WritesToTerminal() const;
  // Once a Write or Commit failed: the errno of the first call that failed
  // (0 where none told).
  int error() const { return error_; }

 private:
  enum class Way {
    Replace,  // a temporary file, renamed over the target when committed
    New,      // a temporary file, given the target's name when committed if still free
    InPlace,  // the target itself, cut to the new length when committed
    Stream,   // a device, a pipe or an output of the program: written as it goes
  };

  SaveFile(Way way, int descriptor, std::string target, std::string temporary = {});
  static std::optional<SaveFile> OpenExisting(const std::string& target);
  bool CommitReplace();
  bool CommitNew();
  bool WriteInPlaceFromTemporary();
  void Abandon();
  // Keeps errno as the error when a call did not succeed, unless one came
  // before; returns succeeded.
  bool Noted(bool succeeded);

  Way way_;
  int descriptor_;
  std::string target_;
  std::string temporary_;  // while the temporary file exists
  std::uint64_t written_ = 0;
  std::uint64_t writingBack_ = 0;  // the bytes sent on to the disk so far
  bool failed_ = false;
  int error_ = 0;
};

// The system calls that saving makes, gathered so that tests can make each
// one fail and check what becomes of the old file. They are the platform's
// (platform/files.h) unless a test puts others in.
struct SaveSystemCalls {
  long (*write)(int descriptor, const void* data, std::size_t size);
  int (*sync)(int descriptor);
  // Puts the file from in place of to (platform::RenameOver).
  int (*rename)(const char* from, const char* to);
  int (*truncate)(int descriptor, std::uint64_t size);
};
SaveSystemCalls& saveSystemCalls();

// Creates a new file beside target (in its folder, hidden, named after it)
// through create, under a name that no one can guess, and sets name to it:
// a file or a link that someone put in a shared folder cannot take its
// place. What create returns: a descriptor, or -1 with errno set.
int CreateTemporaryBeside(const std::string& target,
                          const std::function<int(const std::string&)>& create, std::string& name);

// Sixteen letters and digits that no one can guess, for the name of a
// temporary file that no one may put a file or a link in the place of
// first; empty when the system gives no randomness.
std::string UnguessableLetters();
