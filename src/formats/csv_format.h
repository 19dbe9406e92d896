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
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/roster.h"
#include "core/student.h"
#include "formats/input_file.h"
#include "formats/session_text.h"

// Reads students from CSV bytes given in pieces of any size.
//
// The first row that is not empty names the columns; the seven that matter
// are found by name, in any order, ignoring letter case, blanks around the
// name and a trailing dot: StuNo (or No, Number), Name, Gender, Phone,
// WeChat, Dormitory, Score. Other columns are kept beside the students,
// with the header's names and the words the file writes for the genders M
// and F (Roster::shape()), so that saving writes them back. When that row has no
// comma outside quotes but has semicolons, the file is semicolon-separated,
// as spreadsheets write it where the decimal mark is a comma; a score may
// then have a comma for its point.
//
// Each later row is a student. Values are kept as they are, blanks
// included, except that a line break inside a quoted value of the seven
// becomes a blank (the other columns keep theirs).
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
  // A reader for a later part of a file read in parts: it reads the rows
  // from the start of one as head, which has read the header, would read
  // them, its lines counted from 1 until it is joined to the reader of the
  // part before. Each value is converted by texts where head converts them.
  CsvReader(Roster& into, const CsvReader& head, SessionTexts* texts);
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  void Feed(std::string_view bytes);
  // The end of the file: completes the row in progress.
  void Finish();
  // A row given as its values, from a workbook's sheet rather than from
  // bytes: read as a row of the file would be, missing values at its end
  // empty; only the first width of them count. numbers[i], where it is not NaN, is the number that
  // value i stands for; the score is then that number. line names the row in warnings.
  void Row(const std::vector<std::string>& values, const std::vector<double>& numbers,
           std::size_t line, std::size_t width = SIZE_MAX);
  // The rows given to Row have ended.
  void FinishRows();
  // Converts every value from UTF-8 into the session's encoding: those of
  // every row given to Row, and those of a file fed in bytes when it starts
  // with a UTF-8 byte order mark. A value with characters that the
  // encoding cannot show gives a warning, once.
  void ConvertFromUtf8(SessionTexts* texts) { texts_ = texts; }

  bool stopped() const { return phase_ == Phase::Stopped; }
  // True once the header row is complete (whether or not it had every
  // column).
  bool headerRead() const { return phase_ == Phase::Rows || missingColumn_ != nullptr; }
  // The first column, by the name the writer gives it, that the header
  // lacks; nullptr while it lacks none or is not complete.
  const char* missingColumn() const { return missingColumn_; }
  std::vector<std::string> warnings() const;
  // True between two rows past the header: what follows reads the same as
  // it would on a reader made for a later part.
  bool betweenRows() const {
    return phase_ == Phase::Rows && state_ == State::FieldStart && ends_.empty() &&
           values_.empty() && !afterCr_;
  }
  // Takes over what each of tails read in turn, its students, warnings and
  // the words it found for the genders, as if this reader had read it: each
  // began where the reader before it (this one for the first) stands,
  // between rows. When memory runs out, this reader stays as it was.
  void Join(const std::vector<CsvReader*>& tails);

 private:
  struct Warning {
    std::size_t line;
    std::string text;
    bool characters = false;  // that some characters cannot be shown: once a file
  };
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
  void ConvertRow(std::size_t line);
  SessionTexts* texts_ = nullptr;
  bool byteOrderMark_ = false;  // the file began with one
  bool converting_ = false;     // the values are converted
  bool warnedOfCharacters_ = false;
  std::string converted_;
  std::vector<std::size_t> convertedEnds_;
  const std::vector<double>* numbers_ = nullptr;  // of the row given to Row
  std::shared_ptr<SheetShape> shape_;             // once the header is read
  std::vector<bool> isField_;                     // of each column, once the header is read
  bool keepLf_ = false;  // a CR was kept in a value: the LF of a CR LF is kept too
  bool IsOtherColumn(std::size_t i) const { return i < isField_.size() && !isField_[i]; }
  std::vector<std::string_view> others_;  // the row's other values
  std::vector<bool> otherNumbers_;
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
  std::vector<Warning> warnings_;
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

// Reads the CSV file name, or only as far as its header, its texts
// converted from UTF-8 into the session's encoding where it begins with a
// byte order mark (SessionTexts). Nothing when it
// cannot be opened for reading (it does not exist, is a folder, or the name
// holds a NUL byte).
// A file of readInPartsFrom bytes or more is read in parts at once, as a
// roster file is (formats/input_file.h); tests lower readInPartsFrom and
// partBytes to read small files in parts.
std::optional<LoadedCsv> ReadCsvFile(const std::string& name, CsvPart part = CsvPart::Whole,
                                     std::uintmax_t readInPartsFrom = kReadInPartsFrom,
                                     std::uintmax_t partBytes = kLoadPartBytes);

// The start of the file (platform::kCsvStart: a UTF-8 byte order mark on
// POSIX systems, nothing on Windows) and the header row, then one row per student, each
// with a CR LF line end. A value is quoted when it holds a comma, a quote or
// a line break, or has a blank at either end.
void AppendCsvHeader(std::string& out);
void AppendCsvRecord(std::string& out, const StudentView& stu);
void AppendCsvRecord(TextBuffer& out, const StudentView& stu);

// The gender as a file of shape writes it: its own word for M or F where it
// has one, otherwise the letter (nothing for a blank). shape may be nullptr.
std::string_view GenderInFile(const SheetShape* shape, const char& gender);

// The same for a roster that has a shape (Roster::shape()): the header row
// with the file's own names, and student i of students with every column
// of the file in its place, the genders in the file's words.
void AppendCsvHeader(std::string& out, const SheetShape& shape);
void AppendCsvRecord(std::string& out, const Roster& students, std::size_t i);
void AppendCsvRecord(TextBuffer& out, const Roster& students, std::size_t i);
