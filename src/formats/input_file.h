// Reading a roster's file, in either layout: the file opened once, its bytes
// pumped a block at a time into a reader, and the shell that every load
// shares. Knows no layout and no console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"
#include "core/roster.h"

// A file opened to be read whole, in either layout. A file with bytes on a
// disk is read at offsets, so that the parts of a large one are read at once
// from the one file that was opened; a pipe or a device is read in order.
class InputFile {
 public:
  // Nothing when name cannot be opened for reading: it does not exist, is a
  // folder, or holds a NUL byte (the system would take the name only up to
  // it: another file).
  static std::optional<InputFile> Open(const std::string& name);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();

  // 0 where the system does not tell it (a pipe, a device).
  std::uintmax_t size() const { return size_; }
  // Whether any part can be read, and several at once: a file with bytes.
  bool positional() const { return positional_; }
  // Reads up to size bytes from offset on (a pipe or a device: its next
  // bytes, whatever the offset); 0 at the end, -1 when the read failed.
  long Read(void* data, std::size_t size, std::uintmax_t offset) const;

 private:
  InputFile(int descriptor, std::uintmax_t size, bool positional)
      : descriptor_(descriptor), size_(size), positional_(positional) {}

  int descriptor_;
  std::uintmax_t size_;
  bool positional_;
};

// The read that loading makes at an offset, gathered so that tests can act
// between the reads (replace the file by another, signal, count). It is
// platform::ReadAt unless a test puts another in.
struct LoadSystemCalls {
  long (*readAt)(int descriptor, void* data, std::size_t size, std::uint64_t offset);
};
LoadSystemCalls& loadSystemCalls();

// How many bytes FeedInBlocks handed on, and whether a read failed.
struct Fed {
  std::uintmax_t bytes = 0;
  bool failed = false;
};

// Hands the bytes of file from offset from on to feed, a megabyte at a
// time, up to limit bytes or the end of the file, until feed returns false.
// The bytes count on the long work at hand (core/progress.h).
Fed FeedInBlocks(const InputFile& file, std::uintmax_t from, std::uintmax_t limit,
                 const std::function<bool(std::string_view)>& feed);

// Files from this size on are split into parts read at once on the work
// pool, where that is sure to read the same students and warnings as
// reading them in one: as many parts as the pool runs at once, each of
// kLoadPartBytes at least.
inline constexpr std::uintmax_t kReadInPartsFrom = 8 << 20;
inline constexpr std::uintmax_t kLoadPartBytes = 4 << 20;

// The parts to cut a file of size bytes into: as many as the work pool runs
// at once, each of partBytes at least, two at least.
std::size_t LoadParts(std::uintmax_t size, std::uintmax_t partBytes);

// Where the bytes of file from offset from on may be cut into parts: just
// after the first line end from each of parts - 1 evenly spaced offsets on,
// each cut after the one before. Cuts near which no line end is found are
// left out.
std::vector<std::uintmax_t> LineCuts(const InputFile& file, std::uintmax_t from, std::size_t parts);

// Makes room in a roster that a reader fills from blocks of a file: once
// the first block shows how long a student's record is, room for the
// students of expected bytes (a later part of the file may join them) and
// their texts at once, rather than growing the roster step by step; then
// the memory of each next block's students asked for ahead.
class RosterGrowth {
 public:
  RosterGrowth(Roster& students, std::uintmax_t expected, std::uintmax_t limit)
      : students_(students), expected_(expected), limit_(limit) {}
  // The reader has read block, which took the roster from before students
  // to its size now.
  void Grew(std::size_t before, std::size_t block);

 private:
  Roster& students_;
  std::uintmax_t expected_;
  std::uintmax_t limit_;
  std::uintmax_t fed_ = 0;
  bool reserved_ = false;
};

// A reader's warning about a line of the file: "line 12: " before it.
std::string LineWarning(std::size_t line, std::string_view warning);

// What a load says when it stops early for want of memory or a read error
// (translated where the warning is made).
inline constexpr const char* kNoMemoryWarning =
    MessageId("there is not enough memory for more students; the students before were read");
inline constexpr const char* kReadErrorWarning = MessageId("the file could not be read to its end");

// The shell of a load in either layout: opens name and reads it whole with
// read(input), which feeds a reader that fills students and returns whether
// a read failed; then takes the reader's warnings(). When memory runs out,
// the students read before stay, with a warning; a read that failed adds
// one. Nothing when name cannot be opened for reading (see InputFile::Open).
template <typename Read, typename Warnings>
std::optional<std::vector<std::string>> ReadWholeFile(const std::string& name, Roster& students,
                                                      Read read, Warnings warnings) {
  std::optional<InputFile> input = InputFile::Open(name);
  if (!input) return std::nullopt;
  std::vector<std::string> told;
  bool failed = false;
  try {
    failed = read(*input);
    told = warnings();
    students.ReleaseSpare();
  } catch (const std::bad_alloc&) {
    told = warnings();
    told.push_back(Translated(kNoMemoryWarning));
  }
  if (failed) told.push_back(Translated(kReadErrorWarning));
  return told;
}
