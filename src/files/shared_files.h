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
  // saw: true when it is a file that this run loaded or saved and it has
  // changed since.
  bool ChangedBehindOurBack(const std::string& name) const;
  // The roster was saved to name. Saved to the file it was loaded from,
  // where another's lock was, it takes the lock if that one has gone.
  void Saved(const std::string& name);
  // Lets go of the loaded file: its lock is removed. For Clear Data and
  // every way out of the program.
  void LetGo();

 private:
  SeenFiles seen_;
  std::string loaded_;  // the path of the file loaded last, until let go
  HeldLock lock_;
};
