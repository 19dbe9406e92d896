#include "formats/xlsx_writer.h"

#include <xlsxwriter.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/text.h"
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
  std::string utf8;  // a text converted from the session's encoding
  std::string cell;  // a text as the library takes it: UTF-8, ended by a NUL byte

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

}  // namespace

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8Length(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

void XlsxWriter::ConvertToUtf8(SessionTexts* texts) {
  book_->texts = texts;
}

void XlsxWriter::Text(std::size_t column, std::string_view text) {
  if (text.empty()) return;
  if (book_->texts != nullptr) {
    book_->utf8.clear();
    book_->texts->Write(text, book_->utf8);
    text = book_->utf8;
  }
  std::string& cell = book_->cell;
  cell.clear();
  while (!text.empty()) {
    std::size_t length = Utf8Length(text);
    if (length == 0 || (length == 1 && text.front() == 0)) {
      if (text.front() != 0) cell += "\xEF\xBF\xBD";  // a NUL byte would end the text
      length = 1;
    } else {
      cell.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  // Longer texts than a cell holds are cut, at a character's start.
  constexpr std::size_t kMostBytes = 32767;
  if (cell.size() > kMostBytes) {
    std::size_t cut = kMostBytes;
    while (cut > 0 && (static_cast<unsigned char>(cell[cut]) & 0xC0) == 0x80) --cut;
    cell.resize(cut);
  }
  if (worksheet_write_string(book_->sheet, book_->row, static_cast<lxw_col_t>(column), cell.c_str(),
                             nullptr) != LXW_NO_ERROR) {
    book_->failed = true;
  }
}

void XlsxWriter::Number(std::size_t column, double value) {
  if (!std::isfinite(value)) {
    Text(column, FormatScore(value));
    return;
  }
  if (worksheet_write_number(book_->sheet, book_->row, static_cast<lxw_col_t>(column), value,
                             nullptr) != LXW_NO_ERROR) {
    book_->failed = true;
  }
}

bool XlsxWriter::NextRow() {
  if (book_->row + 1 >= kMostSheetRows) return false;
  ++book_->row;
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

void WriteXlsxHeader(XlsxWriter& writer) {
  static constexpr const char* kNames[7] = {"StuNo",  "Name",      "Gender", "Phone",
                                            "WeChat", "Dormitory", "Score"};
  for (std::size_t i = 0; i < 7; ++i) writer.Text(i, kNames[i]);
}

void WriteXlsxRecord(XlsxWriter& writer, const StudentView& stu) {
  writer.Text(0, stu.getNo());
  writer.Text(1, stu.getName());
  const char gender = stu.getGender();
  if (gender != ' ') writer.Text(2, std::string_view(&gender, 1));
  writer.Text(3, stu.getPhone());
  writer.Text(4, stu.getWechat());
  writer.Text(5, stu.getDormitory());
  writer.Number(6, stu.getScore());
}

void WriteXlsxHeader(XlsxWriter& writer, const SheetShape& shape) {
  for (std::size_t c = 0; c < shape.header.size(); ++c) writer.Text(c, shape.header[c]);
}

void WriteXlsxRecord(XlsxWriter& writer, const Roster& students, std::size_t i) {
  const SheetShape& shape = *students.shape();
  const StudentView stu = students[i];
  writer.Text(shape.fields[0], stu.getNo());
  writer.Text(shape.fields[1], stu.getName());
  writer.Text(shape.fields[2], GenderInFile(&shape, stu.getGender()));
  writer.Text(shape.fields[3], stu.getPhone());
  writer.Text(shape.fields[4], stu.getWechat());
  writer.Text(shape.fields[5], stu.getDormitory());
  writer.Number(shape.fields[6], stu.getScore());
  for (std::size_t k = 0; k < shape.others.size(); ++k) {
    const Roster::OtherValue value = students.Other(i, k);
    double number = 0;
    if (value.number) {
      const char* end = value.text.data() + value.text.size();
      if (std::from_chars(value.text.data(), end, number).ptr == end) {
        writer.Number(shape.others[k], number);
        continue;
      }
    }
    writer.Text(shape.others[k], value.text);
  }
}
