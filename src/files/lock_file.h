// The lock file that tells others who has a roster open, in the form that
// the office suites write and read, so that a spreadsheet and this program
// see each other's: `.~lock.NAME#` in NAME's folder, holding one entry of
// five fields in UTF-8, separated by commas and ended by a semicolon; a `,`,
// `;` or `\` inside a field has a backslash before it.
//
// Lock files lie in folders that others can write to, so they are made and
// read with care: a lock is only ever created new (never through a link, nor
// over a file that someone put there) and whole in one step, another's is
// read without following a link or waiting on a pipe, and only up to a size
// that no lock reaches.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// One entry, its fields in UTF-8 as the file holds them.
struct LockEntry {
  std::string user;     // the name a spreadsheet shows: who, and with what
  std::string login;    // the login name
  std::string host;     // the host's name
  std::string time;     // since when, as DD.MM.YYYY HH:MM in local time
  std::string program;  // the holding program's own: this program's process id

  friend bool operator==(const LockEntry&, const LockEntry&) = default;
};

// The entry as a lock file holds it.
std::string FormatLockEntry(const LockEntry& entry);
// The entry at the start of text; nothing when no entry of five fields
// ended by a semicolon is there.
std::optional<LockEntry> ParseLockEntry(std::string_view text);

// The lock file of the file at path.
std::string LockFileName(const std::string& path);

// This program's entry: who runs it, on which host, from now, with its
// process id and what tells that process from another of the same id
// (stukel:ID:MARK, platform::ProcessMark).
LockEntry OwnLockEntry();

// Whose the lock found is, as the user is told, in the system's texts:
// the user (the first field, or the login when that is empty), the host and
// since when.
struct LockHolder {
  std::string who;
  std::string host;
  std::string since;
};

// A lock file that this program wrote; removed when it goes, or when it is
// released, if the file still holds this program's entry.
class HeldLock {
 public:
  HeldLock() = default;
  // The lock file name, just written with entry.
  HeldLock(std::string name, std::string entry)
      : name_(std::move(name)), entry_(std::move(entry)) {}
  HeldLock(HeldLock&& other) noexcept;
  HeldLock& operator=(HeldLock&& other) noexcept;
  ~HeldLock();

  bool held() const { return !name_.empty(); }
  void Release();

 private:
  std::string name_;   // the lock file's name; empty when none is held
  std::string entry_;  // what this program wrote into it
};

// What taking a lock came to: the lock held, or whose live lock is there
// already, or neither (the folder takes no file, or what is there is no
// lock this program can read: it is left alone).
struct Locking {
  HeldLock lock;
  std::optional<LockHolder> holder;
};

// Takes the lock of the file at path. A lock of this program on this host
// whose process is gone is stale: it is replaced. Another's live lock is
// left as it is, and so is one whose process cannot be looked at. The lock
// is readable by all who may read the folder.
Locking TakeLock(const std::string& path);
