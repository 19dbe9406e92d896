#include "files/shared_files.h"

#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace fs = std::filesystem;

void SeenFiles::Remember(const std::string& path, const platform::FileState& state) {
  bool known = false;
  for (Seen& seen : files_) {
    if (seen.path == path || seen.state.identity == state.identity) seen.state = state;
    known = known || seen.path == path;
  }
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
  seen_.Remember(before->path, before->state);
  if (before->path == loaded_ && lock_.held()) return std::nullopt;  // loaded again
  LetGo();
  loaded_ = before->path;
  Locking locking = TakeLock(loaded_);
  lock_ = std::move(locking.lock);
  return locking.holder;
}

bool SharedFiles::ChangedBehindOurBack(const std::string& name) const {
  std::optional<FileLook> now = LookAt(name);
  return now && seen_.Changed(now->path, now->state);
}

void SharedFiles::Saved(const std::string& name) {
  std::optional<FileLook> now = LookAt(name);
  if (!now) return;
  seen_.Remember(now->path, now->state);
  if (now->path == loaded_ && !lock_.held()) lock_ = TakeLock(loaded_).lock;
}

void SharedFiles::LetGo() {
  lock_.Release();
  loaded_.clear();
}
