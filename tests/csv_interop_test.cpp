// CSV files that other tools write and read: a file written by Python's csv
// module loads, and a file the program writes reads back with the same
// values in Python's csv module and in Miller. The tools run as they are
// installed; a test whose tool is missing is skipped, except under CI,
// which installs them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/student.h"
#include "core/text.h"
#include "formats/csv_format.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::vector<std::string>>;

bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE_TOOL(tool)                                               \
  if (!HaveTool(tool)) {                                                 \
    if (std::getenv("CI") != nullptr) FAIL() << (tool) << " is missing"; \
    GTEST_SKIP() << (tool) << " is not installed";                       \
  }

// Rows as the helper script passes them: values separated by the unit
// separator, each row ended by the record separator.
std::string RowsText(const Rows& rows) {
  std::string text;
  for (const std::vector<std::string>& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) text += (i > 0 ? "\x1f" : "") + row[i];
    text += '\x1e';
  }
  return text;
}

const std::string kScript = "python3 '" STUKEL_TESTS_DIR "/csv_interop.py'";

const std::vector<Student> kWritten = {
    Student("S001", "Li", 'M', "13800138001", "wx_li", "D1-101", 90),
    Student("S002", " Li, \"Ming\" ", 'F', "", "wx;2", "\tD2", 85.5),
    Student("S003", "\xE7\x8E\x8B\xE5\xB0\x8F", 'M', "138", "w x", "D3", 1e6),
    Student("S004", "Zed", 'F', "1", "2", "3", 83.3333)};

// The rows a reader should find in the program's file of kWritten.
Rows WrittenRows() {
  Rows rows = {{"StuNo", "Name", "Gender", "Phone", "WeChat", "Dormitory", "Score"}};
  for (const Student& stu : kWritten) {
    rows.push_back({std::string(stu.getNo()), std::string(stu.getName()),
                    std::string(1, stu.getGender()), std::string(stu.getPhone()),
                    std::string(stu.getWechat()), std::string(stu.getDormitory()),
                    FormatScore(stu.getScore())});
  }
  return rows;
}

class CsvInteropTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = FreshTestFolder("csv-interop"); }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // Writes kWritten as the program saves it; returns the file's path.
  std::string WriteProgramsFile() const {
    std::string text;
    AppendCsvHeader(text);
    for (const Student& stu : kWritten) AppendCsvRecord(text, stu);
    std::ofstream(Path("program.csv"), std::ios::binary) << text;
    return Path("program.csv");
  }

  fs::path folder_;
};

TEST_F(CsvInteropTest, PythonReadsTheProgramsFile) {
  REQUIRE_TOOL("python3");
  EXPECT_EQ(Output(kScript + " read '" + WriteProgramsFile() + "'"), RowsText(WrittenRows()));
}

TEST_F(CsvInteropTest, MillerReadsTheProgramsFile) {
  REQUIRE_TOOL("python3");
  REQUIRE_TOOL("mlr");
  EXPECT_EQ(Output("mlr --icsv --ojson cat '" + WriteProgramsFile() + "' | " + kScript + " json"),
            RowsText(WrittenRows()));
}

// Python's own choices: CR LF, quotes only where needed, columns in the
// order it was given, and a byte order mark with utf-8-sig.
TEST_F(CsvInteropTest, TheProgramReadsPythonsFiles) {
  REQUIRE_TOOL("python3");
  const Rows rows = {{"Name", "StuNo", "Gender", "Phone", "WeChat", "Dormitory", "Score", "Note"},
                     {"Li, \"Ming\"", "S1", "Male", "138", "wx", " D1 ", "85.5", "a\nb"},
                     {"\xE7\x8E\x8B\xE5\xB0\x8F", "S2", "female", "", "w;x", "D2", "90", ""},
                     {"Li\r\nMing", "S3", "M", "1", "2", "3", "-5", "x,y"}};
  const std::vector<Student> expected = {
      Student("S1", "Li, \"Ming\"", 'M', "138", "wx", " D1 ", 85.5),
      Student("S2", "\xE7\x8E\x8B\xE5\xB0\x8F", 'F', "", "w;x", "D2", 90),
      Student("S3", "Li Ming", 'M', "1", "2", "3", -5)};
  std::ofstream(Path("rows"), std::ios::binary) << RowsText(rows);
  for (const char* form : {"utf-8 ,", "utf-8-sig ';'"}) {
    ASSERT_TRUE(
        Output(kScript + " write '" + Path("rows") + "' '" + Path("python.csv") + "' " + form))
        << form;
    std::optional<LoadedCsv> loaded = ReadCsvFile(Path("python.csv"));
    ASSERT_TRUE(loaded) << form;
    EXPECT_EQ(loaded->students.ToStudents(), expected) << form;
    EXPECT_TRUE(loaded->warnings.empty()) << form;
  }
}

}  // namespace
