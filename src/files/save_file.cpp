#include "files/save_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "core/interrupt.h"
#include "core/progress.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyBlock = std::size_t{1} << 20;

}  // namespace

// ---- Temporary files ----

std::string UnguessableLetters() {
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz234567";
  unsigned char bytes[16];  // 80 bits of the 128: 5 a letter
  if (!platform::RandomBytes(bytes, sizeof bytes)) return std::string();
  std::string letters;
  for (unsigned char byte : bytes) letters += kLetters[byte % kLetters.size()];
  return letters;
}

namespace {

// The end of a temporary file's name: letters and digits that no one can
// guess, so that no one can put a file or a link of that name there first;
// empty when the system gives no randomness.
std::string UnpredictableTail() {
  const std::string letters = UnguessableLetters();
  return letters.empty() ? letters : ".stukel-tmp-" + letters;
}

// The name of a temporary file for a save of target: hidden, beside it, and
// no longer than the folder takes, however long the target's own name is
// (the end that tells saves apart is kept whole).
std::string TemporaryName(const std::string& targetName, const std::string& tail) {
  const fs::path target = platform::PathOf(targetName);
  std::string name = platform::NameOf(target.filename());
  std::size_t nameMax = platform::NameMax(target.parent_path());
  std::size_t room = nameMax > tail.size() + 1 ? nameMax - tail.size() - 1 : 0;
  if (name.size() > room) {
    name.resize(room);
    // Drop a UTF-8 character that the cut split.
    std::size_t last = name.size();
    while (last > 0 && (static_cast<unsigned char>(name[last - 1]) & 0xC0) == 0x80) --last;
    if (last > 0) {
      unsigned char lead = static_cast<unsigned char>(name[last - 1]);
      std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (last - 1 + length > name.size()) name.resize(last - 1);
    }
  }
  return platform::NameOf(target.parent_path() / platform::PathOf("." + name + tail));
}

}  // namespace

int CreateTemporaryBeside(const std::string& target,
                          const std::function<int(const std::string&)>& create, std::string& name) {
  // A name taken already is all but impossible: a few tries are plenty.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string tail = UnpredictableTail();
    if (tail.empty()) {
      errno = EIO;
      return -1;
    }
    name = TemporaryName(target, tail);
    int fd = create(name);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

namespace {

// Creates a temporary file for a save of target and sets name to it; -1
// with errno set when the folder takes none.
int CreateTemporary(const std::string& target, platform::Permissions permissions,
                    std::string& name) {
  return CreateTemporaryBeside(
      target,
      [permissions](const std::string& file) { return platform::CreateNewFile(file, permissions); },
      name);
}

// ---- Writing ----

// Waits until a descriptor that does not block takes writing again; false
// when it cannot be waited on.
bool WaitUntilWritable(int fd) {
  for (;;) {
    platform::Readiness ready = platform::AwaitDescriptor(fd, platform::Direction::Write);
    if (ready != platform::Readiness::Signaled) return ready == platform::Readiness::Ready;
    Checkpoint();
    ProgressRefresh();
  }
}

// The most written to a stream at a time: a pipe with room for any write
// takes this much without waiting.
constexpr std::size_t kStreamPiece = 4096;

// Writes all of bytes, whatever the pieces that each call takes. A stream
// (a pipe, a terminal, a device) whose reader stalls must not hold the
// program in a write that no signal ends: each piece waits first, through
// the wait that a signal wakes, until the stream takes writing, and is no
// larger than a pipe with room takes at once. A signal that stops a write
// halfway is acted on before the next one.
bool WriteAll(int fd, std::string_view bytes, bool stream) {
  platform::PipeSignalHeld held;
  while (!bytes.empty()) {
    // The line of the save draws itself anew while its reader stalls.
    if (stream && !WaitToWrite(fd, ProgressRefresh)) Checkpoint();
    errno = 0;
    const std::size_t piece = stream ? std::min(bytes.size(), kStreamPiece) : bytes.size();
    long written = saveSystemCalls().write(fd, bytes.data(), piece);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) {
      Checkpoint();
      continue;
    }
    // A descriptor of the program's that was set not to block.
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitUntilWritable(fd)) {
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

SaveSystemCalls& saveSystemCalls() {
  static SaveSystemCalls calls{platform::WriteSome, platform::SyncFile, platform::RenameOver,
                               platform::TruncateFile};
  return calls;
}

SaveFile::SaveFile(Way way, int descriptor, std::string target, std::string temporary)
    : way_(way),
      descriptor_(descriptor),
      target_(std::move(target)),
      temporary_(std::move(temporary)) {}

SaveFile::SaveFile(SaveFile&& other) noexcept
    : way_(other.way_),
      descriptor_(std::exchange(other.descriptor_, -1)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      written_(other.written_),
      writingBack_(other.writingBack_),
      failed_(other.failed_),
      error_(other.error_) {}

SaveFile::~SaveFile() {
  Abandon();
}

std::optional<SaveFile> SaveFile::Open(const std::string& name) {
  // The system would take a name only up to a NUL byte: another file.
  if (name.empty() || name.find('\0') != std::string::npos) {
    errno = EINVAL;
    return std::nullopt;
  }
  platform::SaveTarget found = platform::FindSaveTarget(name);
  switch (found.kind) {
    case platform::SaveTarget::Kind::Unusable:
      return std::nullopt;
    case platform::SaveTarget::Kind::OwnStream:
      return SaveFile(Way::Stream, found.descriptor, found.path);
    case platform::SaveTarget::Kind::Existing:
      return OpenExisting(found.path);
    case platform::SaveTarget::Kind::Missing:
      break;
  }
  std::string temporary;
  int fd = CreateTemporary(found.path, platform::Permissions::Usual, temporary);
  if (fd < 0) return std::nullopt;
  return SaveFile(Way::Replace, fd, found.path, temporary);
}

std::optional<SaveFile> SaveFile::OpenNew(const std::string& name, const std::string& like) {
  if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
  std::string temporary;
  int fd = like.empty() ? CreateTemporary(name, platform::Permissions::Usual, temporary)
                        : CreateTemporaryBeside(
                              name,
                              [&like](const std::string& file) {
                                return platform::CreateNewFileLike(file, like);
                              },
                              temporary);
  if (fd < 0) return std::nullopt;
  return SaveFile(Way::New, fd, name, temporary);
}

// Replaces the file when the result is the same file to all its users, and
// otherwise writes into it.
std::optional<SaveFile> SaveFile::OpenExisting(const std::string& target) {
  std::optional<platform::OpenedTarget> opened = platform::OpenToWriteInPlace(target);
  if (!opened) return std::nullopt;
  if (!opened->regular) return SaveFile(Way::Stream, opened->descriptor, target);
  if (opened->singleLink) {
    std::string temporary;
    int replacement = CreateTemporary(target, platform::Permissions::Private, temporary);
    if (replacement < 0 && errno != EACCES && errno != EPERM) {
      // Not a matter of rights (a full disk, say): writing in place would fail too, half way.
      const int error = errno;
      platform::CloseFile(opened->descriptor);
      errno = error;
      return std::nullopt;
    }
    if (replacement >= 0) {
      if (platform::KeepAttributes(opened->descriptor, replacement)) {
        platform::CloseFile(opened->descriptor);
        return SaveFile(Way::Replace, replacement, target, temporary);
      }
      platform::CloseFile(replacement);
      platform::RemoveFile(temporary);
    }
  }
  return SaveFile(Way::InPlace, opened->descriptor, target);
}

bool SaveFile::Write(std::string_view bytes) {
  if (failed_ || !Noted(WriteAll(descriptor_, bytes, way_ == Way::Stream))) {
    failed_ = true;
    return false;
  }
  written_ += bytes.size();
  // A large file goes on to the disk while the rest is made, rather than
  // all of it at the sync that ends the save.
  constexpr std::uint64_t kWritebackStep = 16 << 20;
  if (way_ != Way::Stream && written_ - writingBack_ >= kWritebackStep) {
    platform::StartWriteback(descriptor_, writingBack_, written_ - writingBack_);
    writingBack_ = written_;
  }
  return true;
}

bool SaveFile::WritesToTerminal() const {
  return way_ == Way::Stream && platform::IsTerminal(descriptor_);
}

bool SaveFile::Commit() {
  if (failed_) return false;
  SignalsDeferred deferred;
  if (way_ == Way::Replace) return CommitReplace();
  if (way_ == Way::New) return CommitNew();
  bool done =
      way_ == Way::InPlace
          ? Noted(saveSystemCalls().truncate(descriptor_, written_) == 0) &&
                Noted(saveSystemCalls().sync(descriptor_) == 0)
          : !platform::SyncsToDisk(descriptor_) || Noted(saveSystemCalls().sync(descriptor_) == 0);
  done = Noted(platform::CloseFile(std::exchange(descriptor_, -1)) == 0) && done;
  failed_ = !done;
  return done;
}

bool SaveFile::CommitReplace() {
  bool done = Noted(saveSystemCalls().sync(descriptor_) == 0);
  done = Noted(platform::CloseFile(std::exchange(descriptor_, -1)) == 0) && done;
  if (done) {
    errno = 0;
    if (saveSystemCalls().rename(temporary_.c_str(), target_.c_str()) == 0) {
      temporary_.clear();
      platform::SyncFolder(target_);
      return true;
    }
    // Refused for this file (one mounted on its own, say), though it may be
    // written: it is written in place, as any program would.
    done = Noted((errno == EBUSY || errno == EXDEV || errno == EPERM || errno == EACCES) &&
                 WriteInPlaceFromTemporary());
  }
  Abandon();
  failed_ = !done;
  return done;
}

bool SaveFile::CommitNew() {
  bool done = Noted(saveSystemCalls().sync(descriptor_) == 0);
  done = Noted(platform::CloseFile(std::exchange(descriptor_, -1)) == 0) && done;
  if (done && Noted(platform::RenameUnlessTaken(temporary_.c_str(), target_.c_str()) == 0)) {
    temporary_.clear();
    platform::SyncFolder(target_);
    return true;
  }
  const int error = errno;
  Abandon();
  failed_ = true;
  errno = error;
  return false;
}

// Writes the temporary file's bytes into the target itself.
bool SaveFile::WriteInPlaceFromTemporary() {
  std::optional<platform::OpenedTarget> opened = platform::OpenToWriteInPlace(target_);
  if (!opened) return false;
  SaveFile direct(opened->regular ? Way::InPlace : Way::Stream, opened->descriptor, target_);
  int source = platform::OpenToRead(temporary_);
  if (source < 0) return false;
  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  long got;
  while ((got = platform::ReadSome(source, block.get(), kCopyBlock)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || !direct.Write(std::string_view(block.get(), static_cast<std::size_t>(got))))
      break;
  }
  platform::CloseFile(source);
  return got == 0 && direct.Commit();
}

bool SaveFile::Noted(bool succeeded) {
  if (!succeeded && error_ == 0) error_ = errno;
  return succeeded;
}

void SaveFile::Abandon() {
  if (descriptor_ >= 0) {
    platform::CloseFile(descriptor_);
    descriptor_ = -1;
  }
  if (!temporary_.empty()) {
    platform::RemoveFile(temporary_);
    temporary_.clear();
  }
}
