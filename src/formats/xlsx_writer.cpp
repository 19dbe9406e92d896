#include "formats/xlsx_writer.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/interrupt.h"
#include "core/progress.h"
#include "core/text.h"
#include "core/work_pool.h"
#include "formats/csv_format.h"

// The buffer of the temporary file that the rows wait in: the C library's
// own (a few KB) would make a system call every few cells.
constexpr std::size_t kRowsBuffer = std::size_t{1} << 20;

struct XlsxWriter::Book {
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* sheet = nullptr;
  // Given to the rows' file; it must outlive the file, which the library
  // closes while it writes the workbook.
  std::unique_ptr<char[]> rowsBuffer;
  lxw_row_t row = 0;
  bool failed = false;
  SessionTexts* texts = nullptr;
  std::string bytes;  // the cells given one by one, on their way to the library

  ~Book() {
    if (workbook == nullptr) return;
    // Abandoned: freed without being written. The library leaves the rows'
    // file open then, which holds a descriptor and the rows' disk space (a
    // file without a name) until the program ends.
    if (sheet != nullptr && sheet->optimize_tmpfile != nullptr) {
      std::fclose(sheet->optimize_tmpfile);
      sheet->optimize_tmpfile = nullptr;
      sheet->file = nullptr;
    }
    lxw_workbook_free(workbook);
  }
};

XlsxWriter::XlsxWriter(std::unique_ptr<Book> book) : book_(std::move(book)) {}
XlsxWriter::XlsxWriter(XlsxWriter&&) noexcept = default;
XlsxWriter::~XlsxWriter() = default;

std::optional<XlsxWriter> XlsxWriter::Create(const std::string& path,
                                             const std::string& temporaries) {
  auto book = std::make_unique<Book>();
  lxw_workbook_options options = {};
  // The library copies the folder's name.
  std::string folder = temporaries;
  if (!folder.empty()) options.tmpdir = folder.data();
  options.constant_memory = LXW_TRUE;  // also writes each text in its cell
  options.use_zip64 = LXW_TRUE;        // rosters of millions pass 4 GB unzipped
  book->workbook = workbook_new_opt(path.c_str(), &options);
  if (book->workbook == nullptr) return std::nullopt;
  book->sheet = workbook_add_worksheet(book->workbook, nullptr);
  if (book->sheet == nullptr) return std::nullopt;
  if (book->sheet->optimize_tmpfile != nullptr) {
    book->rowsBuffer = std::make_unique_for_overwrite<char[]>(kRowsBuffer);
    if (std::setvbuf(book->sheet->optimize_tmpfile, book->rowsBuffer.get(), _IOFBF, kRowsBuffer) !=
        0) {
      book->rowsBuffer.reset();
    }
  }
  return XlsxWriter(std::move(book));
}

namespace {

// The length of the UTF-8 character at the start of text; 0 when it is no
// whole character.
std::size_t Utf8Length(std::string_view text) {
  char32_t cp;
  return static_cast<unsigned char>(text[0]) < 0x80 ? 1 : DecodeUtf8(text, 0, cp);
}

// What a cell is, the first byte of each in the bytes that XlsxCells makes:
// then the column (4 bytes) and a text's length (2 bytes), its bytes and a
// NUL byte, or a number (8 bytes). A row's start is the byte alone.
constexpr char kRowStart = 'r';
constexpr char kTextCell = 't';
constexpr char kNumberCell = 'n';

// The most bytes of UTF-8 that a cell holds.
constexpr std::size_t kMostBytes = 32767;

template <typename Value>
void AppendBytes(std::string& out, Value value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

template <typename Value>
Value TakeBytes(const char*& at) {
  Value value;
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
  return value;
}

// Appends text as UTF-8 throughout: a stray byte becomes U+FFFD, a NUL
// byte, which would end the text for the library, is left out.
void AppendCellText(std::string& out, std::string_view text) {
  while (!text.empty()) {
    std::size_t plain = 0;  // ASCII but NUL, as most texts are whole
    while (plain < text.size() && static_cast<unsigned char>(text[plain] - 1) < 0x7F) ++plain;
    out.append(text.data(), plain);
    text.remove_prefix(plain);
    if (text.empty()) break;
    std::size_t length = Utf8Length(text);
    if (length == 0 || text.front() == 0) {
      if (text.front() != 0) out += "\xEF\xBF\xBD";
      length = 1;
    } else {
      out.append(text.data(), length);
    }
    text.remove_prefix(length);
  }
}

}  // namespace

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8Length(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

void XlsxCells::NextRow() {
  bytes_ += kRowStart;
}

void XlsxCells::Text(std::size_t column, std::string_view text) {
  if (text.empty()) return;
  if (texts_ != nullptr) {
    utf8_.clear();
    texts_->Write(text, utf8_);
    text = utf8_;
  }
  const std::size_t start = bytes_.size();
  bytes_ += kTextCell;
  AppendBytes(bytes_, static_cast<std::uint32_t>(std::min<std::size_t>(
                          column, std::numeric_limits<std::uint32_t>::max())));
  AppendBytes(bytes_, std::uint16_t{0});  // the length, known below
  const std::size_t from = bytes_.size();
  AppendCellText(bytes_, text);
  std::size_t length = bytes_.size() - from;
  // Longer texts than a cell holds are cut, at a character's start.
  if (length > kMostBytes) {
    length = kMostBytes;
    while (length > 0 && (static_cast<unsigned char>(bytes_[from + length]) & 0xC0) == 0x80) {
      --length;
    }
    bytes_.resize(from + length);
  }
  if (length == 0) {  // NUL bytes alone: no cell
    bytes_.resize(start);
    return;
  }
  const auto stored = static_cast<std::uint16_t>(length);
  std::memcpy(bytes_.data() + from - sizeof stored, &stored, sizeof stored);
  bytes_ += '\0';
}

void XlsxCells::Number(std::size_t column, double value) {
  if (!std::isfinite(value)) {
    Text(column, FormatScore(value));
    return;
  }
  bytes_ += kNumberCell;
  AppendBytes(bytes_, static_cast<std::uint32_t>(std::min<std::size_t>(
                          column, std::numeric_limits<std::uint32_t>::max())));
  AppendBytes(bytes_, value);
}

void XlsxWriter::ConvertToUtf8(SessionTexts* texts) {
  book_->texts = texts;
}

SessionTexts* XlsxWriter::converting() const {
  return book_->texts;
}

void XlsxWriter::Text(std::size_t column, std::string_view text) {
  book_->bytes.clear();
  XlsxCells(book_->bytes, book_->texts).Text(column, text);
  Write(book_->bytes);
}

void XlsxWriter::Number(std::size_t column, double value) {
  book_->bytes.clear();
  XlsxCells(book_->bytes, book_->texts).Number(column, value);
  Write(book_->bytes);
}

bool XlsxWriter::NextRow() {
  if (book_->row + 1 >= kMostSheetRows) return false;
  ++book_->row;
  return true;
}

bool XlsxWriter::Write(std::string_view bytes) {
  Book& book = *book_;
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at < end) {
    const char kind = *at++;
    if (kind == kRowStart) {
      if (!NextRow()) return false;
      continue;
    }
    const auto column = TakeBytes<std::uint32_t>(at);
    // Past the library's columns: refused as it refuses those it knows.
    const bool placed = column <= std::numeric_limits<lxw_col_t>::max();
    lxw_error error = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
    if (kind == kTextCell) {
      const auto length = TakeBytes<std::uint16_t>(at);
      if (placed) {
        error = worksheet_write_string(book.sheet, book.row, static_cast<lxw_col_t>(column), at,
                                       nullptr);
      }
      at += length + 1;
    } else {
      const auto value = TakeBytes<double>(at);
      if (placed) {
        error = worksheet_write_number(book.sheet, book.row, static_cast<lxw_col_t>(column), value,
                                       nullptr);
      }
    }
    if (error != LXW_NO_ERROR) book.failed = true;
  }
  return true;
}

bool XlsxWriter::Close() {
  lxw_workbook* workbook = book_->workbook;
  book_->workbook = nullptr;
  if (workbook_close(workbook) == LXW_NO_ERROR) return !book_->failed;
  // The library may have failed before it closed the rows' file, which it
  // leaves open then: its buffer stays.
  (void)book_->rowsBuffer.release();
  return false;
}

namespace {

// A student's row, into an XlsxWriter or XlsxCells.
template <typename Cells>
void PutRecord(Cells& cells, const StudentView& stu) {
  cells.Text(0, stu.getNo());
  cells.Text(1, stu.getName());
  const char gender = stu.getGender();
  if (gender != ' ') cells.Text(2, std::string_view(&gender, 1));
  cells.Text(3, stu.getPhone());
  cells.Text(4, stu.getWechat());
  cells.Text(5, stu.getDormitory());
  cells.Number(6, stu.getScore());
}

template <typename Cells>
void PutRecord(Cells& cells, const Roster& students, std::size_t i) {
  const SheetShape& shape = *students.shape();
  const StudentView stu = students[i];
  cells.Text(shape.fields[0], stu.getNo());
  cells.Text(shape.fields[1], stu.getName());
  cells.Text(shape.fields[2], GenderInFile(&shape, stu.getGender()));
  cells.Text(shape.fields[3], stu.getPhone());
  cells.Text(shape.fields[4], stu.getWechat());
  cells.Text(shape.fields[5], stu.getDormitory());
  cells.Number(shape.fields[6], stu.getScore());
  for (std::size_t k = 0; k < shape.others.size(); ++k) {
    const Roster::OtherValue value = students.Other(i, k);
    double number = 0;
    if (value.number) {
      const char* end = value.text.data() + value.text.size();
      if (std::from_chars(value.text.data(), end, number).ptr == end) {
        cells.Number(shape.others[k], number);
        continue;
      }
    }
    cells.Text(shape.others[k], value.text);
  }
}

// Students whose cells are made at a time, about 400 KB of them.
constexpr std::size_t kRowsPiece = 4096;

}  // namespace

void WriteXlsxHeader(XlsxWriter& writer) {
  static constexpr const char* kNames[7] = {"StuNo",  "Name",      "Gender", "Phone",
                                            "WeChat", "Dormitory", "Score"};
  for (std::size_t i = 0; i < 7; ++i) writer.Text(i, kNames[i]);
}

void WriteXlsxRecord(XlsxWriter& writer, const StudentView& stu) {
  PutRecord(writer, stu);
}

void WriteXlsxHeader(XlsxWriter& writer, const SheetShape& shape) {
  for (std::size_t c = 0; c < shape.header.size(); ++c) writer.Text(c, shape.header[c]);
}

void WriteXlsxRecord(XlsxWriter& writer, const Roster& students, std::size_t i) {
  PutRecord(writer, students, i);
}

bool WriteXlsxRoster(XlsxWriter& writer, const Roster& roster) {
  const SheetShape* shape = roster.shape();
  if (shape != nullptr) {
    WriteXlsxHeader(writer, *shape);
  } else {
    WriteXlsxHeader(writer);
  }
  auto format = [&](XlsxCells& cells, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      cells.NextRow();
      if (shape != nullptr) {
        PutRecord(cells, roster, i);
      } else {
        PutRecord(cells, roster[i]);
      }
    }
  };
  bool fits = true;
  auto write = [&](const std::string& bytes, std::size_t students) {
    Checkpoint();
    fits = fits && writer.Write(bytes);
    ProgressAdd(students);  // the students saved
  };
  // The library writes what the pool made the round before.
  if (SessionTexts* texts = writer.converting(); texts == nullptr) {
    FormatInPieces(
        roster.size(), kRowsPiece,
        [&](std::string& bytes, std::size_t from, std::size_t to) {
          XlsxCells cells(bytes);
          format(cells, from, to);
        },
        write);
  } else {
    // The session's converter serves one thread.
    std::string bytes;
    for (std::size_t from = 0; from < roster.size(); from += kRowsPiece) {
      const std::size_t to = std::min(roster.size(), from + kRowsPiece);
      bytes.clear();
      XlsxCells cells(bytes, texts);
      format(cells, from, to);
      write(bytes, to - from);
    }
  }
  return fits;
}
