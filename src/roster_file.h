// Roster files: the text layout from both sides (what saving writes and what
// loading reads), the interactive and the start-up load, the load that
// commands start on an empty roster, and saving.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "student.h"
#include "text.h"

// Reads roster records from bytes given in pieces of any size. The first line
// is a header and is skipped whatever it holds; then each record is seven
// fields separated by any white space (number, name, a one-character gender,
// phone, account id, dormitory, score). Reading stops for good at a score
// that is not a decimal number; a record cut off by the end of the file is
// not added. Each such problem leaves a warning.
class RosterReader {
 public:
  explicit RosterReader(std::vector<Student>& into) : students_(into) {}

  void Feed(std::string_view bytes);
  // The end of the file: completes or drops the record in progress.
  void Finish();

  bool stopped() const { return phase_ == Phase::Stopped; }
  // Bytes fed so far; lets a caller estimate the size of the rest.
  std::size_t bytesFed() const { return bytesFed_; }
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  enum class Phase { Header, Fields, BadScore, Stopped };

  std::size_t ReadWholeRecord(const char* begin, const char* end);
  std::size_t FeedScore(std::string_view bytes, std::size_t at);
  void EndScore();
  void EndField(std::string value);
  void Stop(std::string warning);
  void GatherBadScore(std::string_view bytes);
  void StopAtBadScore();

  std::vector<Student>& students_;
  std::vector<std::string> warnings_;
  Phase phase_ = Phase::Header;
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

// Reads a whole roster held in memory; for tests and tools.
std::vector<Student> ReadRoster(std::string_view bytes,
                                std::vector<std::string>* warnings = nullptr);

// The line end of a roster file: a text file's, CR LF on Windows.
#ifdef _WIN32
inline constexpr const char* kRosterLineEnd = "\r\n";
#else
inline constexpr const char* kRosterLineEnd = "\n";
#endif

// The header line and the record lines, each with its line end.
void AppendRosterHeader(std::string& out);
void AppendRosterRecord(std::string& out, const Student& stu);

// True when some field of stu is empty or holds white space: a roster file
// cannot carry such a value (it would shift every later field on reading).
bool HasUnsavableValue(const Student& stu);

// The interactive load (menu 1). Returns false when the user leaves with 000.
bool LoadData();
// The silent start-up load of name ("stu.txt" unless the command line names
// another). Returns false when it cannot be opened; warnings go to standard
// error only.
bool LoadDefaultData(const std::string& name = "stu.txt");
// Starts the interactive load when the roster is empty.
void CheckData();
// Saves the roster (menu 16). Returns true when the file was written.
bool SaveDataToFile();
