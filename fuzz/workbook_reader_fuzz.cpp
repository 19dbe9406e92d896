// The workbook reader over arbitrary bytes. A first byte of 0 hands the rest
// to the reader as the workbook's bytes (the zip container itself); any
// other puts the rest, split at its first NUL byte, into a workbook as its
// shared strings and its first sheet, so that the XML parts are what varies.
// Checks: no score is not finite, no value holds a line break, a reading
// stops at its first warning, and what was read is written as a workbook and
// read back as it was.
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/xlsx_reader.h"
#include "formats/xlsx_writer.h"
#include "reader_checks.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "workbook reader: %s\n", what);
  std::abort();
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

void Put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// The parts stored, uncompressed, in a zip container.
std::string Stored(const std::vector<std::pair<std::string, std::string>>& parts) {
  std::string out;
  std::string directory;
  for (const auto& [name, content] : parts) {
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(
        0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    Put32(out, 0x04034b50);
    Put16(out, 20), Put16(out, 0), Put16(out, 0), Put16(out, 0), Put16(out, 0);
    Put32(out, crc), Put32(out, content.size()), Put32(out, content.size());
    Put16(out, name.size()), Put16(out, 0);
    out += name;
    out += content;
    Put32(directory, 0x02014b50);
    Put16(directory, 20), Put16(directory, 20), Put16(directory, 0), Put16(directory, 0);
    Put16(directory, 0), Put16(directory, 0);
    Put32(directory, crc), Put32(directory, content.size()), Put32(directory, content.size());
    Put16(directory, name.size()), Put16(directory, 0), Put16(directory, 0), Put16(directory, 0);
    Put16(directory, 0), Put32(directory, 0), Put32(directory, offset);
    directory += name;
  }
  const std::uint32_t start = static_cast<std::uint32_t>(out.size());
  out += directory;
  Put32(out, 0x06054b50);
  Put16(out, 0), Put16(out, 0), Put16(out, parts.size()), Put16(out, parts.size());
  Put32(out, directory.size()), Put32(out, start), Put16(out, 0);
  return out;
}

std::string WorkbookOf(std::string_view strings, std::string_view sheet) {
  const std::string rels =
      R"(<Relationships><Relationship Id="a" Type="x/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
  const std::string workbook = R"(<workbook><sheets><sheet r:id="s"/></sheets></workbook>)";
  const std::string workbookRels =
      R"(<Relationships><Relationship Id="s" Type="x/worksheet" Target="sheet.xml"/>)"
      R"(<Relationship Id="t" Type="x/sharedStrings" Target="strings.xml"/></Relationships>)";
  return Stored({{"_rels/.rels", rels},
                 {"xl/workbook.xml", workbook},
                 {"xl/_rels/workbook.xml.rels", workbookRels},
                 {"xl/strings.xml", std::string(strings)},
                 {"xl/sheet.xml", std::string(sheet)}});
}

char AsIs(char gender) {
  return gender;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string workbook;
  if (data[0] == 0) {
    workbook = rest;
  } else {
    const std::size_t nul = rest.find('\0');
    workbook = nul == std::string_view::npos
                   ? WorkbookOf("", rest)
                   : WorkbookOf(rest.substr(0, nul), rest.substr(nul + 1));
  }
  const LoadedSheet sheet = ReadXlsx(workbook);
  const Roster& students = sheet.loaded.students;
  Require(sheet.refusal == SheetRefusal::None || students.empty(), "students from a refused file");
  Require(sheet.loaded.missingColumn == nullptr || students.empty(),
          "students read from a header without a column");
  Require(sheet.loaded.warnings.size() <= 1, "reading went on after a warning");
  bool utf8 = true;
  for (const StudentView& stu : students) {
    Require(std::isfinite(stu.getScore()), "a score is not finite");
    Require(!HasLineBreak(stu.getNo()) && !HasLineBreak(stu.getName()) &&
                !HasLineBreak(stu.getPhone()) && !HasLineBreak(stu.getWechat()) &&
                !HasLineBreak(stu.getDormitory()),
            "a value holds a line break");
    for (std::string_view text :
         {stu.getNo(), stu.getName(), stu.getPhone(), stu.getWechat(), stu.getDormitory()}) {
      utf8 = utf8 && IsUtf8(text) && text.find('\0') == std::string_view::npos;
    }
  }
  // What the reader read, written and read again, is the same; a workbook
  // holds UTF-8 only, and a cell text no more than 32767 bytes.
  if (students.empty() || !utf8) return 0;
  static const std::string path = (std::filesystem::temp_directory_path() /
                                   ("fuzz-workbook-" + std::to_string(getpid()) + ".xlsx"))
                                      .string();
  {
    std::optional<XlsxWriter> writer = XlsxWriter::Create(path);
    Require(writer.has_value(), "no workbook could be started");
    WriteXlsxHeader(*writer);
    for (const StudentView& stu : students) {
      writer->NextRow();
      WriteXlsxRecord(*writer, stu);
    }
    Require(writer->Close(), "the workbook could not be written");
  }
  std::optional<LoadedSheet> again = ReadXlsxFile(path);
  std::filesystem::remove(path);
  Require(again.has_value() && again->loaded.warnings.empty(),
          "a written workbook reads back with warnings");
  bool longText = false;
  for (const StudentView& stu : students) {
    for (std::string_view text :
         {stu.getNo(), stu.getName(), stu.getPhone(), stu.getWechat(), stu.getDormitory()}) {
      longText = longText || text.size() > 32767;
    }
  }
  if (!longText) {
    Require(SameRecords(again->loaded.students, students, AsIs),
            "written records read back otherwise");
  }
  return 0;
}
