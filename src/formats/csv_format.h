// Spreadsheet interchange: students from CSV bytes (the reader) and CSV bytes
// from students (the writer). Knows no console: the Load and Save dialogues
// (commands/load_save.h) choose this layout for a file whose name ends in .csv.
//
// The layout is RFC 4180's as spreadsheets write it: comma-separated fields,
// double-quoted where needed with "" for a quote inside, CR LF or LF line
// ends, an optional UTF-8 byte order mark, and a first row that names the
// columns.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/roster.h"
#include "core/student.h"

// Reads students from CSV bytes given in pieces of any size.
//
// The first row that is not empty names the columns; the seven that matter
// are found by name, in any order, ignoring letter case, blanks around the
// name and a trailing dot: StuNo (or No, Number), Name, Gender, Phone,
// WeChat, Dormitory, Score. Other columns are ignored. When that row has no
// comma outside quotes but has semicolons, the file is semicolon-separated,
// as spreadsheets write it where the decimal mark is a comma; a score may
// then have a comma for its point.
//
// Each later row is a student. Values are kept as they are, blanks
// included, except that a line break inside a quoted value becomes a blank.
// The gender M, Male, F or Female (any case) becomes 'M' or 'F', any other
// its first byte after blanks, an empty one a blank. The score is a decimal
// number with blanks around it allowed. Rows that hold only empty values
// are skipped. Reading stops for good at a header without one of the
// columns, at a row with fewer fields than the header (or more that are not
// empty), at a score that is not a number, and at a quoted value that the
// file ends in; the students before stay, and a warning names the line
// where the row begins.
class CsvReader {
 public:
  explicit CsvReader(Roster& into);
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  void Feed(std::string_view bytes);
  // The end of the file: completes the row in progress.
  void Finish();

  bool stopped() const { return phase_ == Phase::Stopped; }
  // True once the header row is complete (whether or not it had every
  // column).
  bool headerRead() const { return phase_ == Phase::Rows || missingColumn_ != nullptr; }
  // The first column, by the name the writer gives it, that the header
  // lacks; nullptr while it lacks none or is not complete.
  const char* missingColumn() const { return missingColumn_; }
  std::vector<std::string> warnings() const;

 private:
  enum class Phase { ByteOrderMark, Separator, Header, Rows, Stopped };
  enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

  void Parse(std::string_view bytes);
  std::size_t ParseUntilRowEnds(std::string_view bytes);
  void SetSeparators(bool comma, bool semicolon);
  void EndField(char separator);
  void EndRow();
  void ChooseSeparator();
  void ReadHeader();
  void ReadStudent(std::size_t line);
  void Stop(std::size_t line, std::string warning);
  std::string_view Field(std::size_t i) const;

  Roster& students_;
  Phase phase_ = Phase::ByteOrderMark;
  State state_ = State::FieldStart;
  std::string pending_;  // bytes kept back: a byte order mark cut short, or the first row

  // What the special bytes are: 1 separator, 2 quote, 3 line end.
  unsigned char kind_[256] = {};
  char separator_ = ',';
  bool commaSeen_ = false;      // while the separator is sought
  bool semicolonSeen_ = false;  // ditto

  // The row in progress: its values one after another, each one's end.
  std::string values_;
  std::vector<std::size_t> ends_;
  bool afterCr_ = false;     // a CR ended a line: an LF right after it is the same line end
  std::size_t line_ = 1;     // line of the next byte
  std::size_t rowLine_ = 1;  // line where the row in progress began

  std::size_t headerFields_ = 0;
  std::size_t columns_[7] = {};  // the field index of each column, in the writer's order
  const char* missingColumn_ = nullptr;
  std::vector<std::string> warnings_;
};

// Reads a whole CSV text held in memory; for tests and tools. missingColumn,
// when given, is set as CsvReader::missingColumn() is.
Roster ReadCsv(std::string_view bytes, std::vector<std::string>* warnings = nullptr,
               const char** missingColumn = nullptr);

struct LoadedCsv {
  Roster students;
  std::vector<std::string> warnings;
  // The column the header lacks; the roster is then empty.
  const char* missingColumn = nullptr;
};

// True when name ends in .csv, in any letter case: a file that loads and
// saves as CSV.
bool IsCsvName(std::string_view name);

enum class CsvPart { Whole, HeaderOnly };

// Reads the CSV file name, or only as far as its header. Nothing when it
// cannot be opened for reading (it does not exist, is a folder, or the name
// holds a NUL byte).
std::optional<LoadedCsv> ReadCsvFile(const std::string& name, CsvPart part = CsvPart::Whole);

// The start of the file (platform::kCsvStart: a UTF-8 byte order mark on
// POSIX systems, nothing on Windows) and the header row, then one row per student, each
// with a CR LF line end. A value is quoted when it holds a comma, a quote or
// a line break, or has a blank at either end.
void AppendCsvHeader(std::string& out);
void AppendCsvRecord(std::string& out, const StudentView& stu);
