/*
 * Remembers the state in which files were last loaded or saved, which of them were read only in
 * part, and holds a lock on the loaded one. LookAt turns a name into a resolved path and a state,
 * and the records match on either the path or the state's identity, so another name of the same
 * file is recognised too. Loaded and Saved refresh the remembered state, against which
 * ChangedBehindOurBack compares a fresh look. SaveLock is separate: it waits for its lock and
 * keeps it until released or destroyed.
 */
#include "files/shared_files.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "core/interrupt.h"
#include "platform/files.h"

namespace fs = std::filesystem;

void SeenFiles::Remember(const std::string& path, const platform::FileState& state) {
  bool known = false;
  for (Seen& seen : files_) {
    // Every entry for the same file is refreshed, not just this path's: with A and B linked to one
    // file, a save through A would otherwise make B look changed.
    if (seen.path == path || seen.state.identity == state.identity) seen.state = state;
    known = known || seen.path == path;
  }
  // Even when another name's entry matched by identity, this path gets its own, so it is still
  // found after a different file takes its place.
  if (!known) files_.push_back({path, state});
}

bool SeenFiles::Changed(const std::string& path, const platform::FileState& now) const {
  for (const Seen& seen : files_) {
    if ((seen.path == path || seen.state.identity == now.identity) && seen.state != now) {
      return true;
    }
  }
  return false;
}

void PartlyReadFiles::Read(const FileLook& file, bool whole) {
  // Dropping the old entry first keeps a file from being listed twice, and lets a whole reading
  // clear an earlier partial one.
  std::erase_if(files_, [&](const FileLook& known) {
    return known.path == file.path || known.state.identity == file.state.identity;
  });
  if (!whole) files_.push_back(file);
}

bool PartlyReadFiles::Holds(const FileLook& file) const {
  return std::any_of(files_.begin(), files_.end(), [&](const FileLook& known) {
    return known.path == file.path || known.state.identity == file.state.identity;
  });
}

std::optional<FileLook> LookAt(const std::string& name) {
  // The system would take a name only up to a NUL byte: another file.
  if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
  std::error_code error;
  const fs::path path = fs::weakly_canonical(fs::absolute(platform::PathOf(name), error), error);
  if (error || !fs::is_regular_file(path, error)) return std::nullopt;
  std::optional<platform::FileState> state = platform::StateOfNamedFile(name);
  if (!state) return std::nullopt;
  return FileLook{platform::NameOf(path), *state};
}

std::optional<LockHolder> SharedFiles::Loaded(const std::optional<FileLook>& before) {
  if (!before) {
    LetGo();
    return std::nullopt;
  }
  // The state is the one from before the reading, so a change made while the file was read still
  // shows as a change later.
  seen_.Remember(before->path, before->state);
  if (before->path == loaded_ && lock_.held()) return std::nullopt;  // loaded again
  LetGo();
  // Set after LetGo, which clears it, and kept even if no lock is gained, so that Saved can try
  // again.
  loaded_ = before->path;
  Locking locking = TakeLock(loaded_);
  lock_ = std::move(locking.lock);
  return locking.holder;
}

std::optional<platform::FileState> SharedFiles::ChangedBehindOurBack(
    const std::string& name) const {
  std::optional<FileLook> now = LookAt(name);
  if (!now || !seen_.Changed(now->path, now->state)) return std::nullopt;
  return now->state;
}

void SharedFiles::Saved(const std::string& name) {
  std::optional<FileLook> now = LookAt(name);
  if (!now) return;
  seen_.Remember(now->path, now->state);
  partlyRead_.Saved(*now);
  if (now->path == loaded_ && !lock_.held()) lock_ = TakeLock(loaded_).lock;
}

void SharedFiles::NoteReading(const std::optional<FileLook>& before, bool whole) {
  if (before) partlyRead_.Read(*before, whole);
}

bool SharedFiles::HoldsUnreadStudents(const std::string& name) const {
  std::optional<FileLook> now = LookAt(name);
  return now && partlyRead_.Holds(*now);
}

void SharedFiles::LetGo() {
  lock_.Release();
  loaded_.clear();
}

// The lock is on the file that was there when the wait began; should a save
// have replaced it meanwhile, the new one is locked instead.
SaveLock::SaveLock(const std::string& name) {
  try {
    for (;;) {
      descriptor_ = platform::OpenToLock(name);
      if (descriptor_ < 0) return;
      platform::LockTry taken;
      while ((taken = platform::TryLockExclusive(descriptor_)) == platform::LockTry::Busy) {
        Checkpoint();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (taken == platform::LockTry::Failed) {
        Release();
        return;
      }
      std::optional<platform::FileState> locked = platform::StateOfOpenFile(descriptor_);
      std::optional<platform::FileState> named = platform::StateOfNamedFile(name);
      // A save that renames a new file over the name leaves this lock on the old one: the
      // identities differ, and the loop opens the name afresh. Where either state cannot be told,
      // the lock is kept as it is.
      if (!locked || !named || locked->identity == named->identity) return;
      Release();
    }
  } catch (...) {  // an interrupt, or memory run out: no lock stays held
    // A constructor that throws gets no destructor call, so the descriptor must be closed here.
    Release();
    throw;
  }
}

SaveLock::SaveLock(SaveLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

SaveLock& SaveLock::operator=(SaveLock&& other) noexcept {
  if (this != &other) {
    Release();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

SaveLock::~SaveLock() {
  Release();
}

void SaveLock::Release() {
  if (descriptor_ >= 0) platform::CloseFile(std::exchange(descriptor_, -1));
}
