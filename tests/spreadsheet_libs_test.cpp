// The libraries for .xlsx files as this build links them: a workbook that
// libxlsxwriter writes is opened with minizip and its sheet parsed with
// expat, and the cells come back as they were written: texts as text cells
// (digits and leading zeros kept), numbers as number cells. On Windows the
// workbook is opened through minizip's Win32 file functions, with a wide
// file name, as the program opens files there.
#include <expat.h>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <xlsxwriter.h>
#ifdef _WIN32
#include <minizip/iowin32.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The bytes of the member NAME of the zip file ZIP, checked against its CRC;
// nothing when ZIP is no zip file or has no such member.
std::optional<std::string> ReadMember(const fs::path& zip, const char* name) {
#ifdef _WIN32
  zlib_filefunc64_def functions;
  fill_win32_filefunc64W(&functions);
  unzFile file = unzOpen2_64(zip.wstring().c_str(), &functions);
#else
  unzFile file = unzOpen64(zip.string().c_str());
#endif
  if (file == nullptr) return std::nullopt;
  std::optional<std::string> member;
  if (unzLocateFile(file, name, 1) == UNZ_OK && unzOpenCurrentFile(file) == UNZ_OK) {
    std::string bytes;
    char buffer[4096];
    int read;
    while ((read = unzReadCurrentFile(file, buffer, sizeof buffer)) > 0) bytes.append(buffer, read);
    if (unzCloseCurrentFile(file) == UNZ_OK && read == 0) member = std::move(bytes);
  }
  unzClose(file);
  return member;
}

// An element of a workbook's XML: its attributes r and t, and the text of
// the text elements inside it.
struct Item {
  std::string r, t, text;
};

// The elements named GROUP in XML (c for a sheet's cells, si for the shared
// strings), each with the text of its elements named v or t; nothing when
// expat finds the XML malformed.
std::optional<std::vector<Item>> Collect(const std::string& xml, const std::string& group) {
  struct State {
    std::string group;
    std::vector<Item> items;
    bool inGroup = false, inText = false;
  } state{group, {}};
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& s = *static_cast<State*>(data);
        if (s.group == name) {
          s.inGroup = true;
          s.items.emplace_back();
          for (int i = 0; attributes[i] != nullptr; i += 2) {
            if (std::string(attributes[i]) == "r") s.items.back().r = attributes[i + 1];
            if (std::string(attributes[i]) == "t") s.items.back().t = attributes[i + 1];
          }
        } else if (s.inGroup && (std::string(name) == "v" || std::string(name) == "t")) {
          s.inText = true;
        }
      },
      [](void* data, const XML_Char* name) {
        auto& s = *static_cast<State*>(data);
        if (s.group == name) s.inGroup = false;
        s.inText = false;
      });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    auto& s = *static_cast<State*>(data);
    if (s.inText) s.items.back().text.append(text, static_cast<std::size_t>(length));
  });
  const bool parsed =
      XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  if (!parsed) return std::nullopt;
  return std::move(state.items);
}

// A cell as the reader sees it: "text" or "number", and its value.
using Cells = std::map<std::string, std::pair<std::string, std::string>>;

// The cells of the first sheet of the workbook PATH, shared strings
// resolved.
Cells ReadCells(const fs::path& path) {
  Cells cells;
  const auto sheet = ReadMember(path, "xl/worksheets/sheet1.xml");
  EXPECT_TRUE(sheet) << path << " has no first sheet";
  if (!sheet) return cells;
  const auto items = Collect(*sheet, "c");
  EXPECT_TRUE(items) << "the sheet is no well-formed XML";
  std::vector<Item> shared;
  if (const auto strings = ReadMember(path, "xl/sharedStrings.xml")) {
    shared = Collect(*strings, "si").value_or(shared);
  }
  for (const Item& cell : items.value_or(std::vector<Item>{})) {
    if (cell.t == "s") {
      const std::size_t index = std::stoul(cell.text);
      EXPECT_LT(index, shared.size()) << cell.r;
      if (index < shared.size()) cells[cell.r] = {"text", shared[index].text};
    } else if (cell.t == "inlineStr" || cell.t == "str") {
      cells[cell.r] = {"text", cell.text};
    } else if (cell.t.empty() || cell.t == "n") {
      cells[cell.r] = {"number", cell.text};
    } else {
      ADD_FAILURE() << cell.r << " has the type " << cell.t;
    }
  }
  return cells;
}

class SpreadsheetLibs : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("stukel-xlsx-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_;
};

// libxlsxwriter keeps texts in the shared strings table, or with
// constant_memory writes each row as it comes and texts inline in the cells:
// the reader meets both.
TEST_F(SpreadsheetLibs, WorkbookWrittenReadsBackCellForCell) {
  using Cell = std::pair<std::string, std::string>;
  const std::vector<std::vector<Cell>> rows = {
      {{"text", "学号"}, {"text", "姓名"}, {"text", "电话"}, {"text", "成绩"}},
      {{"text", "S001"}, {"text", "陈静"}, {"text", "07700900222"}, {"number", "87.5"}},
      {{"text", "S002"},
       {"text", "Zoë <&> \"O'Neil\""},
       {"text", "13800138001"},
       {"number", "100"}},
  };
  Cells expected;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      expected[std::string(1, static_cast<char>('A' + column)) + std::to_string(row + 1)] =
          rows[row][column];
    }
  }
  for (const bool constantMemory : {false, true}) {
    SCOPED_TRACE(constantMemory ? "constant_memory" : "shared strings");
    const fs::path path = folder_ / (constantMemory ? "inline.xlsx" : "shared.xlsx");
    const std::string tmpdir = folder_.string();
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = const_cast<char*>(tmpdir.c_str());
    lxw_workbook* workbook = workbook_new_opt(path.string().c_str(), &options);
    ASSERT_NE(workbook, nullptr);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Roster");
    workbook_add_worksheet(workbook, "Other");
    // Row by row, as constant_memory needs.
    for (std::size_t row = 0; row < rows.size(); ++row) {
      for (std::size_t column = 0; column < rows[row].size(); ++column) {
        const auto& [type, value] = rows[row][column];
        const auto r = static_cast<lxw_row_t>(row);
        const auto c = static_cast<lxw_col_t>(column);
        const lxw_error written =
            type == "text" ? worksheet_write_string(sheet, r, c, value.c_str(), nullptr)
                           : worksheet_write_number(sheet, r, c, std::stod(value), nullptr);
        ASSERT_EQ(written, LXW_NO_ERROR) << row << "," << column;
      }
    }
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);

    EXPECT_EQ(ReadCells(path), expected);
    EXPECT_EQ(ReadMember(path, "xl/sharedStrings.xml").has_value(), !constantMemory);
  }
}

TEST_F(SpreadsheetLibs, WhatIsNoWorkbookIsRefused) {
  const fs::path junk = folder_ / "junk.xlsx";
  std::ofstream(junk, std::ios::binary) << "PK\x03\x04 not a zip file after all";
  EXPECT_FALSE(ReadMember(junk, "xl/worksheets/sheet1.xml"));
  EXPECT_FALSE(ReadMember(folder_ / "missing.xlsx", "xl/worksheets/sheet1.xml"));

  const fs::path empty = folder_ / "empty.xlsx";
  lxw_workbook* workbook = workbook_new(empty.string().c_str());
  ASSERT_NE(workbook, nullptr);
  workbook_add_worksheet(workbook, nullptr);
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  EXPECT_TRUE(ReadMember(empty, "xl/worksheets/sheet1.xml"));
  EXPECT_FALSE(ReadMember(empty, "xl/worksheets/sheet2.xml"));
  // Cut short, it has no central directory left.
  std::ifstream whole(empty, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(whole), {}};
  const fs::path cut = folder_ / "cut.xlsx";
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  EXPECT_FALSE(ReadMember(cut, "xl/worksheets/sheet1.xml"));

  EXPECT_FALSE(Collect("<row><c r=\"A1\"><v>1</c></row>", "c"));
  EXPECT_FALSE(Collect("<!DOCTYPE x [<!ENTITY a \"&a;\">]><x>&a;</x>", "c"));
}

}  // namespace
