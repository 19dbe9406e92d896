// The roster file layout from both sides: bytes in, students out (the
// reader), and students in, bytes out (the writer). Knows no console: the
// Load and Save dialogues are in roster_file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages.h"
#include "platform/conventions.h"
#include "roster.h"
#include "student.h"
#include "text.h"

class SpaceMap;

// Reads roster records from bytes given in pieces of any size. The first line
// is a header and is skipped whatever it holds; then each record is seven
// fields separated by any white space (number, name, a one-character gender,
// phone, account id, dormitory, score). A gender of 男 or 女 stands for M or
// F; one that begins with any other character beyond ASCII stops the reading. Reading stops for
// good at a score that is not a decimal number; a record cut off by the end of the file is not
// added. Each such problem leaves a warning.
class RosterReader {
 public:
  // Where the first byte fed stands: at the header line, or at the start of
  // a record (a later part of a file read in parts, whose lines are counted
  // from 1 until it is joined to the reader of the part before).
  enum class Start { AtHeader, AtRecord };
  explicit RosterReader(Roster& into, Start start = Start::AtHeader);

  void Feed(std::string_view bytes);
  // The end of the file: completes or drops the record in progress.
  void Finish();

  bool stopped() const { return phase_ == Phase::Stopped; }
  // True between two records: what follows reads the same as it would read
  // from the start of a record on a new reader.
  bool betweenRecords() const { return phase_ == Phase::Fields && field_ == 0 && !inToken_; }
  // Bytes fed so far; lets a caller estimate the size of the rest.
  std::size_t bytesFed() const { return bytesFed_; }
  std::vector<std::string> warnings() const;
  // Takes over what tail read, its students and warnings, as if this reader
  // had read it: tail began where this reader stands, between records. When
  // memory runs out, this reader stays as it was.
  void Join(RosterReader&& tail);

 private:
  enum class Phase { Header, Fields, BadScore, Stopped };
  struct Warning {
    std::size_t line;  // 0 when the warning is about no line
    std::string text;
  };

  std::size_t ReadWholeRecord(const char* begin, const char* end, SpaceMap& spaces);
  std::size_t FeedScore(std::string_view bytes, std::size_t at);
  void EndScore();
  void EndField(std::string value);
  void EndGender(std::string_view value);
  void Stop(std::size_t line, std::string warning);
  void GatherBadScore(std::string_view bytes);
  void StopAtBadScore();

  Roster& students_;
  std::vector<Warning> warnings_;
  Phase phase_;
  std::size_t bytesFed_ = 0;
  std::size_t line_ = 1;        // line of the next byte
  std::size_t recordLine_ = 0;  // line where the record in progress began
  int field_ = 0;               // index of the field in progress or next
  bool inToken_ = false;        // a field's characters continue in the next piece
  std::string token_;           // characters of a field cut by the end of a piece
  DecimalScanner scanner_;      // the score in progress
  std::string fields_[6];       // the text fields; fields_[2] unused (gender)
  char gender_ = 0;
};

// A reader's warning about a line of the file: "line 12: " before it.
std::string LineWarning(std::size_t line, std::string_view warning);

// Reads a whole roster held in memory; for tests and tools.
Roster ReadRoster(std::string_view bytes, std::vector<std::string>* warnings = nullptr);

struct LoadedRoster {
  Roster students;
  std::vector<std::string> warnings;
};

// A file opened to be read whole, in either layout. A file with bytes on a
// disk is read at offsets, so that the two halves of a large one are read
// at once from the one file that was opened; a pipe or a device is read in
// order.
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
  // Whether any part can be read, and two at once: a file with bytes.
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
// Once the first block shows how long a student's record is, makes room in
// students at once for those of expected bytes (a later part of the file
// may join them), rather than growing the roster step by step. The bytes
// count on the long work at hand (progress.h).
Fed FeedInBlocks(const InputFile& file, std::uintmax_t from, std::uintmax_t limit,
                 std::uintmax_t expected, Roster& students,
                 const std::function<bool(std::string_view)>& feed);

// What a load says when it stops early for want of memory or a read error
// (translated where the warning is made).
inline constexpr const char* kNoMemoryWarning =
    MessageId("there is not enough memory for more students; the students before were read");
inline constexpr const char* kReadErrorWarning = MessageId("the file could not be read to its end");

// Files from this size on are read in parts at once, where that is sure to
// read the same students and warnings as reading them in one: as many parts
// as the work pool runs at once, each of kLoadPartBytes at least.
inline constexpr std::uintmax_t kReadInTwoFrom = 8 << 20;
inline constexpr std::uintmax_t kLoadPartBytes = 4 << 20;

// Reads the roster file name. Nothing when it cannot be opened for reading
// (it does not exist, is a folder, or the name holds a NUL byte). A safe
// point (interrupt.h) before each megabyte: after Ctrl-C the students read
// so far are dropped. Tests lower readInTwoFrom and partBytes to read small
// files in parts.
std::optional<LoadedRoster> ReadRosterFile(const std::string& name,
                                           std::uintmax_t readInTwoFrom = kReadInTwoFrom,
                                           std::uintmax_t partBytes = kLoadPartBytes);

// The line end of a roster file: a text file's, CR LF on Windows.
inline constexpr const char* kRosterLineEnd = platform::kTextLineEnd;

// The header line and the record lines, each with its line end.
void AppendRosterHeader(std::string& out);
void AppendRosterRecord(std::string& out, const StudentView& stu);

// True when some field of stu is empty or holds white space: a roster file
// cannot carry such a value (it would shift every later field on reading).
bool HasUnsavableValue(const StudentView& stu);
