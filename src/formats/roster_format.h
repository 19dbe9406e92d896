// The roster file layout from both sides: bytes in, students out (the
// reader), and students in, bytes out (the writer). Knows no console: the
// Load and Save dialogues are in commands/load_save.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"
#include "core/roster.h"
#include "core/student.h"
#include "core/text.h"
#include "formats/input_file.h"
#include "platform/conventions.h"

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
  std::vector<std::string> warnings() const;
  // Takes over what each of tails read in turn, its students and warnings,
  // as if this reader had read it: each began where the reader before it
  // (this one for the first) stands, between records. When memory runs
  // out, this reader stays as it was.
  void Join(const std::vector<RosterReader*>& tails);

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
  std::size_t line_ = 1;        // line of the next byte
  std::size_t recordLine_ = 0;  // line where the record in progress began
  int field_ = 0;               // index of the field in progress or next
  bool inToken_ = false;        // a field's characters continue in the next piece
  std::string token_;           // characters of a field cut by the end of a piece
  DecimalScanner scanner_;      // the score in progress
  std::string fields_[6];       // the text fields; fields_[2] unused (gender)
  char gender_ = 0;
};

// Reads a whole roster held in memory; for tests and tools.
Roster ReadRoster(std::string_view bytes, std::vector<std::string>* warnings = nullptr);

struct LoadedRoster {
  Roster students;
  std::vector<std::string> warnings;
};

// Reads the roster file name. Nothing when it cannot be opened for reading
// (it does not exist, is a folder, or the name holds a NUL byte). A safe
// point (core/interrupt.h) before each megabyte: after Ctrl-C the students read
// so far are dropped. Tests lower readInPartsFrom and partBytes to read small
// files in parts.
std::optional<LoadedRoster> ReadRosterFile(const std::string& name,
                                           std::uintmax_t readInPartsFrom = kReadInPartsFrom,
                                           std::uintmax_t partBytes = kLoadPartBytes);

// The line end of a roster file: a text file's, CR LF on Windows.
inline constexpr const char* kRosterLineEnd = platform::kTextLineEnd;

// The header line and the record lines, each with its line end.
void AppendRosterHeader(std::string& out);
void AppendRosterRecord(std::string& out, const StudentView& stu);
void AppendRosterRecord(TextBuffer& out, const StudentView& stu);

// True when some field of stu is empty or holds white space: a roster file
// cannot carry such a value (it would shift every later field on reading).
bool HasUnsavableValue(const StudentView& stu);
