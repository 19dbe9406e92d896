// Writing workbooks (.xlsx, Office Open XML) with libxlsxwriter: one
// worksheet, written row by row into a file, each cell a text or a number.
// Knows no console: saving (roster_file.h) copies the file it writes to
// where the roster goes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/roster.h"
#include "core/student.h"
#include "formats/session_text.h"

// The most rows a worksheet holds; the first is the header.
inline constexpr std::size_t kMostSheetRows = 1048576;

// Cells made ready for the library, appended to bytes: texts in UTF-8 as a
// cell holds them, numbers, and the starts of rows. Any thread may make
// them, one thread to each XlsxCells; the writer's own thread writes them
// (XlsxWriter::Write), as the library takes calls from one thread only.
class XlsxCells {
 public:
  // Texts are converted from the session's encoding into UTF-8 first
  // (texts, used by this thread alone); nullptr: they are UTF-8.
  explicit XlsxCells(std::string& bytes, SessionTexts* texts = nullptr)
      : bytes_(bytes), texts_(texts) {}

  // The next cells go to the next row.
  void NextRow();
  // A cell of the current row, in any column order; an empty text leaves
  // the cell out. A text that is not UTF-8 has each stray byte written as
  // U+FFFD, as a workbook can hold only UTF-8; a NUL byte is left out, and
  // a text longer than a cell holds is cut at a character's start.
  void Text(std::size_t column, std::string_view text);
  // A number that is not finite is written as its text.
  void Number(std::size_t column, double value);

 private:
  std::string& bytes_;
  SessionTexts* texts_;
  std::string utf8_;  // a text converted from the session's encoding
};

class XlsxWriter {
 public:
  // Starts a workbook of one sheet that Close writes to path; rows wait in
  // a temporary file in the folder temporaries meanwhile (the system's own
  // when empty), so memory stays the same for any number. Both names are
  // as the C library opens files (platform::CLibraryName). Nothing when the
  // library cannot start one.
  static std::optional<XlsxWriter> Create(const std::string& path,
                                          const std::string& temporaries = {});
  XlsxWriter(XlsxWriter&&) noexcept;
  XlsxWriter& operator=(XlsxWriter&&) = delete;
  ~XlsxWriter();  // abandons an unclosed workbook, writing nothing

  // Cells of the current row, as XlsxCells makes them.
  void Text(std::size_t column, std::string_view text);
  // Texts given to Text are converted from the session's encoding into
  // UTF-8 first (SessionTexts); nullptr: they are UTF-8.
  void ConvertToUtf8(SessionTexts* texts);
  // The converter given to ConvertToUtf8; nullptr when none.
  SessionTexts* converting() const;
  void Number(std::size_t column, double value);
  // The next cells go to the next row; false when the sheet is full.
  bool NextRow();
  // Writes the cells that XlsxCells made into bytes; false when the sheet
  // is full.
  bool Write(std::string_view bytes);
  // Writes the workbook; false when anything failed.
  bool Close();

 private:
  struct Book;
  explicit XlsxWriter(std::unique_ptr<Book> book);
  std::unique_ptr<Book> book_;
};

// The seven columns as a CSV file names them, then a row per student: the
// texts as text cells, the gender as its letter (empty when blank), the
// score as a number.
void WriteXlsxHeader(XlsxWriter& writer);
void WriteXlsxRecord(XlsxWriter& writer, const StudentView& stu);

// The same for a roster that has a shape (Roster::shape()): the file's own
// column names, and every column of the file in its place for student i,
// the genders in the file's words; other values that a workbook held as
// numbers are numbers again.
void WriteXlsxHeader(XlsxWriter& writer, const SheetShape& shape);
void WriteXlsxRecord(XlsxWriter& writer, const Roster& students, std::size_t i);

// The header, then a row for each student of roster, as the functions above
// write them: the cells of the next rows are made on the work pool while
// the calling thread writes these (in a session whose texts are converted,
// on the calling thread alone). Counts the students as progress and stops
// at a pending signal (Checkpoint). False when the sheet is full.
bool WriteXlsxRoster(XlsxWriter& writer, const Roster& roster);

// Whether text is UTF-8 throughout.
bool IsUtf8(std::string_view text);
