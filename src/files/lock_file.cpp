#include "files/lock_file.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>
#include <utility>

#include "files/save_file.h"
#include "platform/files.h"
#include "platform/host.h"

namespace {

// What the first field adds to the user's name, for a spreadsheet's user.
constexpr std::string_view kWith = " (Students Kel)";
// The last field of this program's locks begins so; its process id follows.
constexpr std::string_view kProgram = "stukel:";
// Far more than any lock holds: a larger file is no lock.
constexpr std::size_t kLargestLock = 4096;
// How often a lock found half written is read again, 25 ms apart.
constexpr int kRereads = 20;

void AppendEscaped(std::string& out, std::string_view field) {
  for (char c : field) {
    if (c == ',' || c == ';' || c == '\\') out += '\\';
    out += c;
  }
}

// What the last field of this program's lock tells: the process's id and
// its mark (platform::ProcessMark), after "stukel:" and separated by a
// colon; nothing for another program's.
struct Process {
  int id = 0;
  std::string_view mark;
};
std::optional<Process> ProcessOf(const LockEntry& entry) {
  std::string_view field = entry.program;
  if (!field.starts_with(kProgram)) return std::nullopt;
  field.remove_prefix(kProgram.size());
  const std::size_t colon = field.find(':');
  std::string_view id = field.substr(0, colon);
  Process process;
  auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), process.id);
  if (error != std::errc() || end != id.data() + id.size()) return std::nullopt;
  if (colon != std::string_view::npos) process.mark = field.substr(colon + 1);
  return process;
}

// A lock of this program on this host whose process is gone: it has ended,
// or its id now names another process. This very process holds no lock
// that it does not know of: one of its id and mark was left by itself. A
// lock whose process this one cannot look at (one in another id namespace
// of the same host, or of a program that marks none) is live.
bool IsStale(const LockEntry& found, const LockEntry& own) {
  std::optional<Process> process = ProcessOf(found);
  std::optional<Process> self = ProcessOf(own);
  if (!process || !self || found.host != own.host) return false;
  if (process->id == self->id && !self->mark.empty() && process->mark == self->mark) return true;
  return platform::LifeOfProcess(process->id, process->mark) == platform::ProcessLife::Gone;
}

// The whole lock file name, when it is a file of its own of at most
// kLargestLock bytes; nothing otherwise, with errno ENOENT when there is
// none.
std::optional<std::string> ReadLock(const std::string& name) {
  int fd = platform::OpenPlainFileToRead(name);
  if (fd < 0) return std::nullopt;
  std::string bytes(kLargestLock + 1, '\0');
  std::size_t got = 0;
  long piece = 0;
  while (got < bytes.size() &&
         (piece = platform::ReadSome(fd, bytes.data() + got, bytes.size() - got)) != 0) {
    if (piece < 0 && errno == EINTR) continue;
    if (piece < 0) break;
    got += static_cast<std::size_t>(piece);
  }
  platform::CloseFile(fd);
  if (piece < 0 || got > kLargestLock) {
    errno = EINVAL;
    return std::nullopt;
  }
  bytes.resize(got);
  return bytes;
}

// Writes all of entry into the new file open at fd and closes it; false
// when it cannot.
bool WriteWhole(int fd, std::string_view entry) {
  bool written = true;
  while (written && !entry.empty()) {
    long put = platform::WriteSome(fd, entry.data(), entry.size());
    if (put < 0 && errno == EINTR) continue;
    written = put > 0;
    if (written) entry.remove_prefix(static_cast<std::size_t>(put));
  }
  return platform::CloseFile(fd) == 0 && written;
}

// Creates the lock file name holding entry; false when a file has the name
// (errno EEXIST) or it cannot be written whole. Another session reads all
// of it or finds none: it is written whole under a name of its own, then
// given the lock's name unless a file has it. Where the folder takes no
// such second name, the lock is created and written at once, which another
// may find empty for a moment.
bool CreateLock(const std::string& name, std::string_view entry) {
  std::string temporary;
  int fd = CreateTemporaryBeside(
      name,
      [](const std::string& file) {
        return platform::CreateNewFile(file, platform::Permissions::Public);
      },
      temporary);
  if (fd >= 0) {
    if (!WriteWhole(fd, entry)) {
      platform::RemoveFile(temporary);
      errno = EIO;
      return false;
    }
    if (platform::RenameUnlessTaken(temporary.c_str(), name.c_str()) == 0) return true;
    const int error = errno;
    platform::RemoveFile(temporary);
    errno = error;
    if (error == EEXIST) return false;
  }
  fd = platform::CreateNewFile(name, platform::Permissions::Public);
  if (fd < 0) return false;
  if (!WriteWhole(fd, entry)) {
    platform::RemoveFile(name);  // a half lock would tell nobody anything
    errno = EIO;
    return false;
  }
  return true;
}

// Removes the lock file name if it still holds entry.
void RemoveHolding(const std::string& name, const std::string& entry) {
  if (ReadLock(name) == entry) platform::RemoveFile(name);
}

LockHolder HolderOf(const LockEntry& entry) {
  const std::string& who = entry.user.empty() ? entry.login : entry.user;
  return {platform::SystemTextFromUtf8(who), platform::SystemTextFromUtf8(entry.host),
          platform::SystemTextFromUtf8(entry.time)};
}

}  // namespace

std::string FormatLockEntry(const LockEntry& entry) {
  std::string text;
  AppendEscaped(text, entry.user);
  for (const std::string* field : {&entry.login, &entry.host, &entry.time, &entry.program}) {
    text += ',';
    AppendEscaped(text, *field);
  }
  return text + ';';
}

std::optional<LockEntry> ParseLockEntry(std::string_view text) {
  LockEntry entry;
  std::string* fields[] = {&entry.user, &entry.login, &entry.host, &entry.time, &entry.program};
  std::size_t field = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    char c = text[at];
    if (c == '\\' && at + 1 < text.size()) {
      *fields[field] += text[++at];
    } else if (c == ',') {
      if (++field == std::size(fields)) return std::nullopt;
    } else if (c == ';') {
      if (field + 1 != std::size(fields)) return std::nullopt;
      return entry;
    } else {
      *fields[field] += c;
    }
  }
  return std::nullopt;
}

std::string LockFileName(const std::string& path) {
  const std::filesystem::path file = platform::PathOf(path);
  return platform::NameOf(file.parent_path() /
                          platform::PathOf(".~lock." + platform::NameOf(file.filename()) + "#"));
}

LockEntry OwnLockEntry() {
  LockEntry entry;
  entry.login = platform::Utf8FromSystemText(platform::LoginName());
  const std::string fullName = platform::Utf8FromSystemText(platform::UserFullName());
  entry.user = (fullName.empty() ? entry.login : fullName) + std::string(kWith);
  entry.host = platform::Utf8FromSystemText(platform::HostName());
  if (std::optional<std::tm> now = platform::LocalTime(std::time(nullptr))) {
    char time[64];  // room for any int the fields may hold
    std::snprintf(time, sizeof time, "%02d.%02d.%04d %02d:%02d", now->tm_mday, now->tm_mon + 1,
                  now->tm_year + 1900, now->tm_hour, now->tm_min);
    entry.time = time;
  }
  entry.program = std::string(kProgram) + std::to_string(platform::ProcessId());
  if (const std::string mark = platform::ProcessMark(); !mark.empty()) entry.program += ":" + mark;
  return entry;
}

HeldLock::HeldLock(HeldLock&& other) noexcept
    : name_(std::exchange(other.name_, std::string())), entry_(std::move(other.entry_)) {}

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
  if (this != &other) {
    Release();
    name_ = std::exchange(other.name_, std::string());
    entry_ = std::move(other.entry_);
  }
  return *this;
}

HeldLock::~HeldLock() {
  Release();
}

void HeldLock::Release() {
  if (!held()) return;
  RemoveHolding(name_, entry_);
  name_.clear();
}

Locking TakeLock(const std::string& path) {
  const std::string name = LockFileName(path);
  const LockEntry own = OwnLockEntry();
  const std::string entry = FormatLockEntry(own);
  // Another session may take or leave the lock meanwhile: a few tries. A
  // lock being written where the folder takes no second name (empty, or
  // its entry not yet ended) is read again for a moment.
  int rereads = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (CreateLock(name, entry)) return {HeldLock(name, entry), std::nullopt};
    if (errno != EEXIST) break;  // the folder takes no lock
    std::optional<std::string> found = ReadLock(name);
    if (!found) {
      if (errno == ENOENT) continue;  // gone meanwhile
      break;
    }
    std::optional<LockEntry> holder = ParseLockEntry(*found);
    if (!holder && found->find(';') == std::string::npos && rereads++ < kRereads) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      --attempt;
      continue;
    }
    if (!holder) break;
    if (!IsStale(*holder, own)) return {HeldLock(), HolderOf(*holder)};
    RemoveHolding(name, *found);
  }
  return {};
}
