// Workbooks that the program writes, read by other tools: Python's openpyxl
// finds text cells as text (a phone keeps its leading zero) and the score a
// number; the spreadsheet, converting the workbook to CSV headless, shows
// the same values. A test whose tool is missing is skipped, except under
// CI, which installs them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/student.h"
#include "formats/xlsx_writer.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

bool Have(const std::string& check) {
  return std::system((check + " >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE(check, what)                                             \
  if (!Have(check)) {                                                    \
    if (std::getenv("CI") != nullptr) FAIL() << (what) << " is missing"; \
    GTEST_SKIP() << (what) << " is not installed";                       \
  }

const std::vector<Student> kWritten = {
    Student("S001", "\xE9\x99\x88\xE9\x9D\x99", 'F', "07700900222", "wx_chen", "D1-101", 90),
    Student("00042", " Li, \"Ming\" ", 'M', "13800138001", "", "D2", 85.5)};

// Writes kWritten as Save does, into folder/out.xlsx.
std::string WriteWorkbook(const fs::path& folder) {
  const std::string path = (folder / "out.xlsx").string();
  std::optional<XlsxWriter> writer = XlsxWriter::Create(path);
  EXPECT_TRUE(writer);
  WriteXlsxHeader(*writer);
  for (const Student& stu : kWritten) {
    writer->NextRow();
    WriteXlsxRecord(*writer, stu);
  }
  EXPECT_TRUE(writer->Close());
  return path;
}

TEST(XlsxInterop, OpenpyxlReadsTextCellsAsTextAndTheScoreAsANumber) {
  REQUIRE("/usr/bin/python3 -c 'import openpyxl'", "python3-openpyxl");
  const fs::path folder = FreshTestFolder("xlsx-openpyxl");
  const std::string path = WriteWorkbook(folder);
  std::optional<std::string> cells = Output(
      "/usr/bin/python3 -c \"import sys, openpyxl\n"
      "for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):\n"
      "    print(repr(row))\" '" +
      path + "'");
  ASSERT_TRUE(cells);
  EXPECT_EQ(*cells,
            "('StuNo', 'Name', 'Gender', 'Phone', 'WeChat', 'Dormitory', 'Score')\n"
            "('S001', '\xE9\x99\x88\xE9\x9D\x99', 'F', '07700900222', 'wx_chen', 'D1-101', 90)\n"
            "('00042', ' Li, \"Ming\" ', 'M', '13800138001', None, 'D2', 85.5)\n");
}

TEST(XlsxInterop, TheSpreadsheetShowsTheSameValues) {
  REQUIRE("command -v soffice", "libreoffice-calc-nogui");
  const fs::path folder = FreshTestFolder("xlsx-soffice");
  const std::string path = WriteWorkbook(folder);
  const std::string command = "cd '" + folder.string() +
                              "' && soffice --headless -env:UserInstallation=file://" +
                              folder.string() +
                              "/profile --convert-to csv:\"Text - txt - csv "
                              "(StarCalc)\":44,34,76 out.xlsx >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string csv = Slurp((folder / "out.csv").string());
  EXPECT_EQ(csv,
            "StuNo,Name,Gender,Phone,WeChat,Dormitory,Score\n"
            "S001,\xE9\x99\x88\xE9\x9D\x99,F,07700900222,wx_chen,D1-101,90\n"
            "00042,\" Li, \"\"Ming\"\" \",M,13800138001,,D2,85.5\n");
}

}  // namespace
