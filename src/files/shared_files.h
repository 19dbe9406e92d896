// Rosters that others use too: a class folder on a shared drive, a CSV file
// that a colleague also opens in a spreadsheet, two terminals of one user.
// This run remembers what each file that it loaded from or saved to was at
// that moment, so that a save over changes made since by someone else asks
// first; and it keeps a lock file beside the roster it loaded, which tells
// other sessions and spreadsheets who has it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "files/lock_file.h"
#include "platform/file_state.h"

// The files this run saw, each by its path and as it was then. Pure: the
// paths and states come from the caller.
class SeenFiles {
 public:
  // The file at path (absolute, links followed) was just loaded or saved,
  // and is in state. Another name of the same file is in that state too.
  void Remember(const std::string& path, const platform::FileState& state);
  // Whether a file that is now at path in state now differs from what this
  // run saw there last, or last saw of it by another name: it was written,
  // cut or touched since, or another file took its name. A file never seen
  // has not changed.
  bool Changed(const std::string& path, const platform::FileState& now) const;

 private:
  struct Seen {
    std::string path;
    platform::FileState state;
  };
  std::vector<Seen> files_;
};

// A file as one look found it: its path (absolute, links followed) and its
// state.
struct FileLook {
  std::string path;
  platform::FileState state;
};
// Looks at the file name names; nothing when it is no file with bytes (a
// device, a pipe, a folder) or there is none.
std::optional<FileLook> LookAt(const std::string& name);

// The files that a load of this run read only in part: it stopped at a bad
// record, inside a record that the file cuts short, or when memory ran out.
// Such a file holds students that the roster lacks, which a save over it
// would remove. A file is known by its path or, under another name, by its
// identity. Pure: the looks come from the caller.
class PartlyReadFiles {
 public:
  // The load of file read it whole, or only in part.
  void Read(const FileLook& file, bool whole);
  // The roster was saved to file, which now holds what the roster holds.
  void Saved(const FileLook& file) { Read(file, true); }
  // Whether file is one that a load read only in part, not saved since.
  bool Holds(const FileLook& file) const;

 private:
  std::vector<FileLook> files_;
};

// The files of this run and the lock of the roster's file. Letting go of it
// (or its end) removes the lock.
class SharedFiles {
 public:
  // The roster was loaded from the file that before found (looked at before
  // it was read, so that a change while it was read shows at the next
  // save), or from no file with bytes (nothing). The lock moves to that
  // file, unless someone else's live lock is there: then whose it is.
  std::optional<LockHolder> Loaded(const std::optional<FileLook>& before);
  // Whether a save to name would write over changes that this run never
  // saw: the file's state now when it is a file that this run loaded or
  // saved and it has changed since; nothing otherwise.
  std::optional<platform::FileState> ChangedBehindOurBack(const std::string& name) const;
  // The roster was saved to name. Saved to the file it was loaded from,
  // where another's lock was, it takes the lock if that one has gone.
  void Saved(const std::string& name);
  // Lets go of the loaded file: its lock is removed. For Clear Data and
  // every way out of the program.
  void LetGo();
  // The load of the file that before found (Loaded) read it only in part,
  // unless whole.
  void NoteReading(const std::optional<FileLook>& before, bool whole);
  // Whether a save to name would remove students that a load of this run
  // did not read: it is a file that a load read only in part, not saved
  // since.
  bool HoldsUnreadStudents(const std::string& name) const;

 private:
  PartlyReadFiles partlyRead_;
  SeenFiles seen_;
  std::string loaded_;  // the path of the file loaded last, until let go
  HeldLock lock_;
};

// While it lives, no other session of this program saves to the file it
// locked: a save looks at the file for changes made behind its back, and
// replaces it, under it, so that another's save cannot land in between
// unseen. Held by none where the file cannot be locked (no file yet, a
// pipe, a file system without locks).
class SaveLock {
 public:
  SaveLock() = default;
  // Locks the file that name stands for, waiting while another session
  // saves to it; the wait is a safe point (interrupt.h).
  explicit SaveLock(const std::string& name);
  SaveLock(SaveLock&& other) noexcept;
  SaveLock& operator=(SaveLock&& other) noexcept;
  ~SaveLock();

 private:
  void Release();
  int descriptor_ = -1;
};
