// Workbooks: the reader over files that spreadsheets wrote (tests/data, made
// by tests/data/make_workbooks.sh) and over workbooks built here part by
// part, refusals of what is no workbook, and the writer's files read back.
#include <gtest/gtest.h>
#include <zip.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/session.h"
#include "commands/load_save.h"
#include "core/roster.h"
#include "core/student.h"
#include "dialogue.h"
#include "files/roster_files.h"
#include "files/save_file.h"
#include "formats/csv_format.h"
#include "formats/input_file.h"
#include "formats/xlsx_reader.h"
#include "formats/xlsx_writer.h"
#include "platform/conventions.h"
#include "terminal/console.h"

namespace fs = std::filesystem;

namespace {

const std::string kChen = "\xE9\x99\x88\xE9\x9D\x99";  // two Chinese characters
const std::string kWang = "\xE7\x8E\x8B\xE5\xB0\x8F";

std::string DataFile(const std::string& name) {
  return std::string(STUKEL_TESTS_DATA) + "/" + name;
}

std::string Slurped(const std::string& path) {
  std::optional<InputFile> input = InputFile::Open(path);
  std::string bytes;
  char buffer[4096];
  for (long got; input && (got = input->Read(buffer, sizeof buffer, bytes.size())) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

// A workbook of the given parts (name, content), zipped with minizip.
std::string Zipped(const std::vector<std::pair<std::string, std::string>>& parts) {
  // Named for this process: the tests run as processes of their own at once.
  static int made = 0;
  const fs::path path =
      fs::temp_directory_path() /
      ("stukel-xlsx-test-" + std::to_string(::getpid()) + "-" + std::to_string(made++) + ".zip");
  zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
  EXPECT_NE(zip, nullptr);
  for (const auto& [name, content] : parts) {
    zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION, 0);
    zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  std::string bytes = Slurped(path.string());
  fs::remove(path);
  return bytes;
}

const std::string kRels =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
const std::string kWorkbook =
    R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="A" sheetId="1" r:id="rId7"/><sheet name="B" sheetId="2" r:id="rId8"/></sheets></workbook>)";
const std::string kWorkbookRels =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/second.xml"/>)"
    R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/first.xml"/>)"
    R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/></Relationships>)";

// A sheet of rows (the XML inside sheetData) with its prefix x:.
std::string Sheet(const std::string& rows) {
  return R"(<?xml version="1.0"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)" +
         rows + "</x:sheetData></x:worksheet>";
}

std::string Workbook(const std::string& rows, const std::string& strings = "<sst/>") {
  return Zipped({{"_rels/.rels", kRels},
                 {"xl/workbook.xml", kWorkbook},
                 {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                 {"xl/strings.xml", strings},
                 {"xl/worksheets/first.xml", Sheet(rows)},
                 {"xl/worksheets/second.xml", Sheet("")}});
}

// A header row of inline strings, in sheet row 1.
std::string HeaderRow() {
  std::string row = R"(<x:row r="1">)";
  const char* names[] = {"StuNo", "Name", "Gender", "Phone", "WeChat", "Dormitory", "Score"};
  for (const char* name : names)
    row += std::string(R"(<x:c t="inlineStr"><x:is><x:t>)") + name + "</x:t></x:is></x:c>";
  return row + "</x:row>";
}

TEST(XlsxReader, ReadsTheWorkbooksThatSpreadsheetsWrite) {
  const std::vector<Student> expected = {
      Student("S001", kChen, 'F', "13800138001", "wx_chen", "D1-101", 90),
      Student("S002", kWang, 'M', "07700900222", "", "D2-202", 85.5),
      Student("3", "Li Lei", 'M', "8613800138003", "wx_li", "D3", 77),
      Student("S004", "Zhao", 'F', "1.5", "wx_zhao", "D4", 60.25)};
  for (const char* name : {"class-openpyxl.xlsx", "class-calc.xlsx"}) {
    std::optional<LoadedSheet> sheet = ReadXlsxFile(DataFile(name));
    ASSERT_TRUE(sheet) << name;
    EXPECT_EQ(sheet->refusal, SheetRefusal::None) << name;
    EXPECT_EQ(sheet->loaded.missingColumn, nullptr) << name;
    EXPECT_EQ(sheet->loaded.students.ToStudents(), expected) << name;
    EXPECT_EQ(sheet->loaded.warnings, std::vector<std::string>()) << name;
  }
}

TEST(XlsxReader, ReadsEveryKindOfCell) {
  const std::string strings =
      R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Li</t></si>)"
      R"(<si><r><t>W</t></r><r><t xml:space="preserve">ang </t></r><rPh><t>reading</t></rPh></si><si><t>a_x0009_b</t></si></sst>)";
  const std::string rows =
      R"(<x:row r="2"/>)" + std::string() + HeaderRow() +
      // Shared strings, a number in a text column, a boolean, a formula's
      // text, a gap (E), a score held as text.
      R"(<x:row r="4"><x:c r="A4" t="s"><x:v>0</x:v></x:c><x:c r="B4" t="s"><x:v>1</x:v></x:c>)"
      R"(<x:c r="C4" t="inlineStr"><x:is><x:t>F</x:t></x:is></x:c><x:c r="D4"><x:v>13800138001</x:v></x:c>)"
      R"(<x:c r="F4" t="str"><x:f>X</x:f><x:v>D&amp;1</x:v></x:c><x:c r="G4" t="inlineStr"><x:is><x:t> 88.5 </x:t></x:is></x:c></x:row>)"
      // Cells without references, a boolean, an escape, lower-case references.
      R"(<x:row><x:c><x:v>7</x:v></x:c><x:c t="s"><x:v>2</x:v></x:c><x:c t="b"><x:v>1</x:v></x:c>)"
      R"(<x:c r="g5"><x:v>1e2</x:v></x:c></x:row>)"
      // An empty row in the middle.
      R"(<x:row r="9"><x:c r="B9" t="inlineStr"><x:is><x:t></x:t></x:is></x:c></x:row>)"
      R"(<x:row r="10"><x:c r="A10" t="inlineStr"><x:is><x:t>x</x:t></x:is></x:c><x:c r="G10"><x:v>-0</x:v></x:c></x:row>)";
  LoadedSheet sheet = ReadXlsx(Workbook(rows, strings));
  EXPECT_EQ(sheet.refusal, SheetRefusal::None);
  EXPECT_EQ(sheet.loaded.students.ToStudents(),
            (std::vector<Student>{Student("Li", "Wang ", 'F', "13800138001", "", "D&1", 88.5),
                                  Student("7", "a\tb", 'T', "", "", "", 100),
                                  Student("x", "", ' ', "", "", "", 0)}));
  EXPECT_EQ(sheet.loaded.warnings, std::vector<std::string>());
}

TEST(XlsxReader, StopsAndWarnsAsTheCsvReaderDoes) {
  struct Case {
    const char* name;
    std::string rows;
    std::size_t students;
    std::vector<std::string> warnings;
    const char* missingColumn;
  };
  const std::string student =
      R"(<x:row r="2"><x:c r="A2"><x:v>1</x:v></x:c><x:c r="G2"><x:v>5</x:v></x:c></x:row>)";
  const Case cases[] = {
      {"no rows", "", 0, {}, "StuNo"},
      {"a column missing",
       R"(<x:row r="1"><x:c t="inlineStr"><x:is><x:t>StuNo</x:t></x:is></x:c></x:row>)",
       0,
       {},
       "Name"},
      {"a score that is no number",
       HeaderRow() + student +
           R"(<x:row r="3"><x:c r="G3" t="inlineStr"><x:is><x:t>lots</x:t></x:is></x:c></x:row>)" +
           student,
       1,
       {"line 3: the score \"lots\" is not a number; the students before it were read"},
       nullptr},
      {"a value past the header's columns",
       HeaderRow() +
           R"(<x:row r="4"><x:c r="A4"><x:v>1</x:v></x:c><x:c r="H4"><x:v>5</x:v></x:c></x:row>)",
       0,
       {"line 4: the row has 8 fields, more than the header's 7; the students before it were read"},
       nullptr},
      {"XML that breaks off",
       HeaderRow() + student + R"(<x:row r="3"><x:c r="A3"><x:v>1</x:v></x:c)",
       1,
       {"line 3: the workbook is damaged here; the students before it were read"},
       nullptr},
  };
  for (const Case& c : cases) {
    LoadedSheet sheet = ReadXlsx(Workbook(c.rows));
    EXPECT_EQ(sheet.refusal, SheetRefusal::None) << c.name;
    EXPECT_EQ(sheet.loaded.students.size(), c.students) << c.name;
    EXPECT_EQ(sheet.loaded.warnings, c.warnings) << c.name;
    EXPECT_STREQ(sheet.loaded.missingColumn, c.missingColumn) << c.name;
  }
}

TEST(XlsxReader, RefusesWhatIsNoWorkbook) {
  const std::string sheet = Sheet(HeaderRow());
  const std::pair<const char*, std::pair<std::string, SheetRefusal>> cases[] = {
      {"empty", {"", SheetRefusal::NotZip}},
      {"a CSV file", {"StuNo,Name\r\n", SheetRefusal::NotZip}},
      {"a zip's start only", {"PK\x03\x04junk", SheetRefusal::NotZip}},
      {"a zip of other files", {Zipped({{"readme.txt", "hello"}}), SheetRefusal::NoWorksheet}},
      {"a workbook without its sheet",
       {Zipped({{"_rels/.rels", kRels},
                {"xl/workbook.xml", kWorkbook},
                {"xl/_rels/workbook.xml.rels", kWorkbookRels}}),
        SheetRefusal::NoWorksheet}},
      {"entities declared",
       {Zipped({{"_rels/.rels", kRels},
                {"xl/workbook.xml", R"(<!DOCTYPE w [<!ENTITY a "aaaa">]>)" + kWorkbook},
                {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                {"xl/worksheets/first.xml", sheet}}),
        SheetRefusal::NoWorksheet}},
  };
  for (const auto& [name, c] : cases) {
    LoadedSheet loaded = ReadXlsx(c.first);
    EXPECT_EQ(loaded.refusal, c.second) << name;
    EXPECT_TRUE(loaded.loaded.students.empty()) << name;
  }
}

TEST(XlsxReader, ShowsNumbersAsTheSpreadsheetDoes) {
  const std::pair<double, const char*> cases[] = {{13800138001, "13800138001"},
                                                  {7700900222, "7700900222"},
                                                  {1.5, "1.5"},
                                                  {0.1 + 0.2, "0.3"},
                                                  {-0.0, "0"},
                                                  {-42, "-42"},
                                                  {1e20, "1e+20"},
                                                  {1.25e-7, "1.25e-07"},
                                                  {123456789012345678.0, "1.23456789012346e+17"}};
  for (const auto& [value, shown] : cases) EXPECT_EQ(ShownNumber(value), shown) << value;
}

TEST(XlsxWriter, WritesWhatReadsBack) {
  const std::vector<Student> students = {
      Student("S001", kChen, 'F', "07700900222", "wx_chen", "D1-101", 90),
      Student("00042", "Li Lei", ' ', "13800138001", "", " D3 ", 83.3333),
      Student("S003", "bad\xFFutf8", 'm', "1e5", "a,\"b\"", "tab\there", 1e6)};
  const fs::path path = fs::temp_directory_path() / "stukel-xlsx-writer-test.xlsx";
  {
    std::optional<XlsxWriter> writer = XlsxWriter::Create(path.string());
    ASSERT_TRUE(writer);
    WriteXlsxHeader(*writer);
    for (const Student& stu : students) {
      ASSERT_TRUE(writer->NextRow());
      WriteXlsxRecord(*writer, stu);
    }
    ASSERT_TRUE(writer->Close());
  }
  std::optional<LoadedSheet> sheet = ReadXlsxFile(path.string());
  fs::remove(path);
  ASSERT_TRUE(sheet);
  std::vector<Student> expected = students;
  // A workbook holds only UTF-8.
  expected[2] = Student("S003", "bad\xEF\xBF\xBDutf8", 'm', "1e5", "a,\"b\"", "tab\there", 1e6);
  EXPECT_EQ(sheet->loaded.students.ToStudents(), expected);
  EXPECT_EQ(sheet->loaded.warnings, std::vector<std::string>());
}

TEST(XlsxWriter, RefusesRowsPastTheSheetsEnd) {
  const fs::path path = fs::temp_directory_path() / "stukel-xlsx-full-test.xlsx";
  std::optional<XlsxWriter> writer = XlsxWriter::Create(path.string());
  ASSERT_TRUE(writer);
  std::size_t rows = 1;
  while (writer->NextRow()) ++rows;
  EXPECT_EQ(rows, kMostSheetRows);
  EXPECT_TRUE(writer->Close());
  fs::remove(path);
}

// A save that stops (Ctrl-C, a failed write) abandons its writer: the rows
// it had written go with it, and no file or descriptor stays open.
TEST(XlsxWriter, AnAbandonedWorkbookLeavesNothingOpen) {
  ScratchFolder folder;
  const fs::path temporaries = fs::current_path() / "temporaries";
  fs::create_directory(temporaries);
#ifndef _WIN32
  const int nextFree = dup(0);
  close(nextFree);
#endif
  {
    std::optional<XlsxWriter> writer =
        XlsxWriter::Create((fs::current_path() / "out.xlsx").string(), temporaries.string());
    ASSERT_TRUE(writer);
    WriteXlsxHeader(*writer);
    for (int i = 0; i < 1000; ++i) {
      ASSERT_TRUE(writer->NextRow());
      WriteXlsxRecord(*writer, Student("S" + std::to_string(i), kChen, 'F', "1", "w", "d", i));
    }
  }
  // Windows deletes the rows' file only when it is closed.
  EXPECT_TRUE(fs::is_empty(temporaries));
  EXPECT_FALSE(fs::exists("out.xlsx"));
#ifndef _WIN32
  const int after = dup(0);
  close(after);
  EXPECT_EQ(after, nextFree);
#endif
}

// ---- The Load and Save dialogues on workbooks ----

const std::string kLoadPrompt =
    "\n\tPress ENTER to load default file(stu.txt), or input a file name:";
const std::string kSavePrompt =
    "\n\tPress ENTER to save data to stu_out.txt, or input a file name:";
const Student kZed("S9", "Zed", 'M', "1", "w", "d", 1);
const Student kLiLei("S1", "Li Lei", 'M', "07700900222", "", "D 1", 92.5);

std::string Loaded(const std::string& name, std::size_t count) {
  return "\n\tFile " + name + " opened success.\n\n\tThere are " + std::to_string(count) +
         " students imported.\n";
}

// libxlsxwriter opens the files it writes with the C library, which on
// Windows reads names in the ANSI code page: a temporary folder named in
// another script (a user's own name) still takes the workbook on its way.
TEST(XlsxSave, ATemporaryFolderNamedInAnotherScriptTakesTheWorkbook) {
  ScratchFolder folder;
  const fs::path temporary = fs::current_path() / fs::path(u8"\u4E34\u65F6 \u0416");
  fs::create_directory(temporary);
#ifdef _WIN32
  const char* variable = "TMP";
  const std::wstring before = _wgetenv(L"TMP") != nullptr ? _wgetenv(L"TMP") : L"";
  _wputenv_s(L"TMP", temporary.c_str());
#else
  const char* variable = "TMPDIR";
  const char* was = std::getenv(variable);
  const std::string before = was != nullptr ? was : "";
  setenv(variable, temporary.c_str(), 1);
#endif
  Roster roster(std::vector<Student>{kLiLei, kZed});
  bool written = false;
  {
    std::optional<SaveFile> file = SaveFile::Open("out.xlsx");
    ASSERT_TRUE(file);
    written = WriteRosterAs(roster, *file, FileKind::Xlsx);
  }
#ifdef _WIN32
  _wputenv_s(L"TMP", before.c_str());
#else
  if (was != nullptr) {
    setenv(variable, before.c_str(), 1);
  } else {
    unsetenv(variable);
  }
#endif
  ASSERT_TRUE(written) << variable;
  std::optional<LoadedSheet> sheet = ReadXlsxFile("out.xlsx");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->loaded.students.ToStudents(), roster.ToStudents());
  EXPECT_TRUE(fs::is_empty(temporary)) << "the temporary files are gone";
}

// Every row of the first sheet of the workbook file: its number, then each
// cell's value, marked # where it is a number.
std::vector<std::string> SheetLines(const std::string& path) {
  std::vector<std::string> lines;
  ReadSheetRows(Slurped(path), [&](const SheetRow& row) {
    std::string line = std::to_string(row.number);
    for (std::size_t c = 0; c < row.width; ++c) {
      line += '|';
      if (c < row.values.size()) line += row.values[c];
      if (c < row.numbers.size() && !std::isnan(row.numbers[c])) line += '#';
    }
    lines.push_back(std::move(line));
    return true;
  });
  return lines;
}

// A large roster's cells are made in pieces on the pool while the library
// writes those made before: the same rows, in order, as the roster written
// cell by cell, with other columns and without.
TEST(XlsxSave, ALargeRosterIsWrittenInPiecesAsCellByCell) {
  ScratchFolder folder;
  constexpr std::size_t kStudents = 6000;  // two pieces
  std::string csv = std::string(platform::kCsvStart) +
                    "Note,StuNo,Name,Gender,Phone,WeChat,Dormitory,Score,Count\r\n";
  for (std::size_t i = 0; i < kStudents; ++i) {
    const std::string n = std::to_string(i);
    csv += (i % 4 == 0 ? "" : "note " + n) + ",S" + n + "," + (i % 3 == 0 ? kChen : "Li " + n) +
           "," +
           std::string(i % 5 == 0 ? ""
                       : i % 2    ? "M"
                                  : "F") +
           ",0770" + n + "," + (i % 7 == 0 ? "" : "wx" + n) + ",D" + std::to_string(i % 9) + "," +
           std::to_string(i % 101) + ".5," + n + "\r\n";
  }
  WriteFile("class.csv", csv);
  std::optional<LoadedCsv> loaded = ReadCsvFile("class.csv");
  ASSERT_TRUE(loaded);
  ASSERT_NE(loaded->students.shape(), nullptr);
  const Roster plain(loaded->students.ToStudents());
  for (const Roster* roster : {static_cast<const Roster*>(&loaded->students), &plain}) {
    {
      std::optional<SaveFile> file = SaveFile::Open("pieces.xlsx");
      ASSERT_TRUE(file);
      ASSERT_TRUE(WriteRosterAs(*roster, *file, FileKind::Xlsx));
    }
    std::optional<XlsxWriter> writer = XlsxWriter::Create("cells.xlsx");
    ASSERT_TRUE(writer);
    const SheetShape* shape = roster->shape();
    if (shape != nullptr) {
      WriteXlsxHeader(*writer, *shape);
    } else {
      WriteXlsxHeader(*writer);
    }
    for (std::size_t i = 0; i < roster->size(); ++i) {
      ASSERT_TRUE(writer->NextRow());
      if (shape != nullptr) {
        WriteXlsxRecord(*writer, *roster, i);
      } else {
        WriteXlsxRecord(*writer, (*roster)[i]);
      }
    }
    ASSERT_TRUE(writer->Close());
    const std::vector<std::string> pieces = SheetLines("pieces.xlsx");
    EXPECT_EQ(pieces.size(), kStudents + 1);
    EXPECT_TRUE(pieces == SheetLines("cells.xlsx")) << (shape != nullptr ? "shaped" : "plain");
  }
}

// A class list from a spreadsheet, a workbook without a score column, junk
// named .xlsx, and spreadsheets' own files.
void WriteWorkbooks() {
  WriteFile("Class.XLSX", Slurped(DataFile("class-openpyxl.xlsx")));
  WriteFile("nocol.xlsx",
            Workbook(R"(<x:row r="1"><x:c t="inlineStr"><x:is><x:t>StuNo</x:t></x:is></x:c>)"
                     R"(<x:c t="inlineStr"><x:is><x:t>Name</x:t></x:is></x:c></x:row>)"));
  WriteFile("junk.xlsx", "StuNo,Name,Gender,Phone,WeChat,Dormitory,Score\n");
  for (const char* name : {"class.xls", "class.ODS", "class.numbers"})
    WriteFile(name, "PK\x03\x04");
}

TEST(XlsxDialogue, LoadReadsWorkbooksAndRefusesOtherFiles) {
  struct Case {
    const char* input;
    std::string expected;
    std::size_t students;  // afterwards; 1 is kZed, as before
  };
  const auto otherSpreadsheet = [](const std::string& name) {
    return "\n\tFile " + name +
           " is a spreadsheet's own file,"
           "\n\twhich the program cannot read. It reads CSV and .xlsx files:"
           "\n\tsave it from the spreadsheet as .xlsx or CSV, and load that.\n" +
           kLoadPrompt;
  };
  const Case cases[] = {
      {"Class.XLSX\n", Loaded("Class.XLSX", 4), 4},
      {"nocol.xlsx\n000\n",
       "\n\tFile nocol.xlsx has no column Gender; nothing was loaded.\n" + kLoadPrompt, 1},
      {"junk.xlsx\n000\n",
       "\n\tFile junk.xlsx is not an .xlsx workbook; nothing was loaded.\n" + kLoadPrompt, 1},
      {"class.xls\nclass.ODS\nclass.numbers\n000\n",
       otherSpreadsheet("class.xls") + otherSpreadsheet("class.ODS") +
           otherSpreadsheet("class.numbers"),
       1},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    WriteWorkbooks();
    Outcome outcome = RunCommand([](Session& s) { LoadData(s); }, {kZed}, c.input);
    EXPECT_EQ(outcome.output, kNotice + kLoadPrompt + c.expected) << c.input;
    EXPECT_EQ(outcome.roster.size(), c.students) << c.input;
  }
}

// The start-up load and the command line refuse the same files, on
// standard error.
TEST(XlsxDialogue, StartUpAndCommandLineRefusals) {
  ScratchFolder folder;
  WriteWorkbooks();
  StreamSession streams;
  Session& session = streams.session;
  std::ostringstream &out = streams.out, &errors = streams.errors;
  session.roster = Roster({kZed});
  EXPECT_FALSE(LoadDefaultData(session, "junk.xlsx"));
  EXPECT_FALSE(LoadDefaultData(session, "class.ODS"));
  EXPECT_FALSE(LoadDefaultData(session, "nocol.xlsx"));
  EXPECT_EQ(session.roster.ToStudents(), std::vector<Student>{kZed});
  EXPECT_TRUE(LoadDefaultData(session, "Class.XLSX"));
  EXPECT_EQ(session.roster.size(), 4u);
  EXPECT_EQ(errors.str(),
            "Warning: junk.xlsx: the file is not an .xlsx workbook; nothing was loaded.\n"
            "Warning: class.ODS: the program reads CSV and .xlsx files only;\n"
            "  save it from the spreadsheet as .xlsx or CSV.\n"
            "Warning: nocol.xlsx: the file has no column Gender; nothing was loaded.\n");
  errors.str("");
  const std::string arguments[][1] = {{"junk.xlsx"}, {"class.xls"}, {"nocol.xlsx"}};
  for (const auto& argument : arguments)
    EXPECT_EQ(RunCommandLine(session, argument), 2) << argument[0];
  EXPECT_EQ(errors.str(),
            "stukel: cannot load junk.xlsx: it is not an .xlsx workbook\n"
            "stukel: cannot load class.xls: the program reads CSV and .xlsx files only;\n"
            "  save it from the spreadsheet as .xlsx or CSV\n"
            "stukel: cannot load nocol.xlsx: it has no column Gender\n");
  EXPECT_EQ(out.str(), "");
}

TEST(XlsxDialogue, SaveWritesAWorkbookByTheName) {
  ScratchFolder folder;
  Outcome outcome =
      RunCommand([](Session& s) { SaveDataToFile(s); }, {kLiLei, kZed}, "out.ods\nOut.Xlsx\n");
  EXPECT_EQ(outcome.output, kNotice + kSavePrompt +
                                "\n\tThe program cannot write out.ods, a spreadsheet's own file."
                                "\n\tSave to a name ending in .xlsx or .csv.\n" +
                                kSavePrompt +
                                "\n\tFile Out.Xlsx opened success.\n\n\tThere are 2 students "
                                "saved to file: Out.Xlsx.\n");
  EXPECT_FALSE(std::filesystem::exists("out.ods"));
  std::optional<LoadedSheet> sheet = ReadXlsxFile("Out.Xlsx");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->loaded.students.ToStudents(), (std::vector<Student>{kLiLei, kZed}));
  // Nothing but the workbook is left.
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    entries += !entry.path().empty();
  EXPECT_EQ(entries, 1u);
}

// A roster from a workbook keeps its unsaved changes in a workbook.
TEST(XlsxDialogue, TheRecoveryFileOfAWorkbookIsOne) {
  ScratchFolder folder;
  WriteWorkbooks();
  StreamSession streams;
  Session& session = streams.session;
  ASSERT_TRUE(LoadDefaultData(session, "Class.XLSX"));
  session.roster.Add(kLiLei);
  EXPECT_EQ(WriteRecoveryFile(session.roster), "Class.XLSX.save.xlsx");
  EXPECT_EQ(FindRecoveryFile("Class.XLSX"), "Class.XLSX.save.xlsx");
  std::optional<LoadedSheet> sheet = ReadXlsxFile("Class.XLSX.save.xlsx");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->loaded.students.ToStudents(), session.roster.ToStudents());
}

// ---- Spreadsheet files saved back ----

// A class list with columns of its own (a note between the fields, one
// after them), Chinese column names and Chinese gender words.
const std::string kClassCsv =
    "\xEF\xBB\xBF\xE5\xAD\xA6\xE5\x8F\xB7,\xE5\xA7\x93\xE5\x90\x8D,\xE5\xA4\x87\xE6\xB3\xA8,"
    "\xE6\x80\xA7\xE5\x88\xAB,\xE7\x94\xB5\xE8\xAF\x9D,\xE5\xBE\xAE\xE4\xBF\xA1,"
    "\xE5\xAE\xBF\xE8\x88\x8D,\xE6\x88\x90\xE7\xBB\xA9,Note\r\n"
    "S3," +
    kChen +
    ",parent 13911112222,\xE5\xA5\xB3,13800138001,wx_chen,D1,90,\"a, b\"\r\n"
    "S1," +
    kWang +
    ",,\xE7\x94\xB7,07700900222,wx_w,D2,85.5,\r\n"
    "S2,Li,x,\xE7\x94\xB7,1,w,d,6,y\r\n";

// Load, Add (S9), Modify (S1's name and score), Delete (S2), sort by
// number, then save as CSV, as a workbook and as a roster file.
const std::string kEdits =
    "1\nclass.csv\n\n"
    "4\nS9\nBo\nF\n1\nw\nd\n7\n000\n\n"
    "5\nS1\n\n\nAa\n\n\n\n\n8\n000\n\n"
    "6\nS2\n\n000\n\n"
    "7\n\n\n"
    "16\nclass.csv\n\n16\nclass.xlsx\n\n16\nclass.txt\n\n18\n";

// The rows of a workbook's first sheet, as their values.
std::vector<std::vector<std::string>> SheetValues(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  ReadSheetRows(Slurped(path), [&](const SheetRow& row) {
    rows.emplace_back(row.values.begin(), row.values.begin() + row.width);
    return true;
  });
  return rows;
}

TEST(SavedBack, ACsvKeepsItsColumnsNamesAndWordsThroughEdits) {
  ScratchFolder folder;
  WriteFile("class.csv", kClassCsv);
  Outcome outcome = RunMenu({}, kEdits);
  // The file's byte order mark gives way to the system's start of a CSV file.
  const std::string header =
      std::string(platform::kCsvStart) + kClassCsv.substr(3, kClassCsv.find("\r\n") + 2 - 3);
  EXPECT_EQ(ReadFile("class.csv"), header +
                                       "S1,Aa,,\xE7\x94\xB7,07700900222,wx_w,D2,8,\r\n"
                                       "S3," +
                                       kChen +
                                       ",parent 13911112222,\xE5\xA5\xB3,13800138001,"
                                       "wx_chen,D1,90,\"a, b\"\r\n"
                                       "S9,Bo,,\xE5\xA5\xB3,1,w,d,7,\r\n");
  // The workbook holds the same, the score a number.
  std::vector<std::vector<std::string>> rows = SheetValues("class.xlsx");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2], (std::vector<std::string>{"S3", kChen, "parent 13911112222", "\xE5\xA5\xB3",
                                               "13800138001", "wx_chen", "D1", "90", "a, b"}));
  EXPECT_EQ(rows[3].size(), 8u);  // no note: the cell is left out
  // A roster file cannot hold them, and the save says so once.
  const std::string dropped =
      "\n\tThe columns \xE5\xA4\x87\xE6\xB3\xA8, Note are not kept in a "
      "roster file.\n";
  const std::size_t at = outcome.output.find(dropped);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(outcome.output.find(dropped, at + 1), std::string::npos);
  EXPECT_EQ(outcome.output.find("The columns"), at + 2);
}

TEST(SavedBack, AWorkbookSavedAgainHoldsWhatItHeld) {
  ScratchFolder folder;
  WriteFile("class.xlsx", Slurped(DataFile("class-calc.xlsx")));
  RunMenu({}, "1\nclass.xlsx\n\n16\nagain.xlsx\n\n18\n");
  std::vector<SheetRow> before, after;
  for (auto [name, rows] : {std::pair{"class.xlsx", &before}, std::pair{"again.xlsx", &after}}) {
    ReadSheetRows(Slurped(name), [rows = rows](const SheetRow& row) {
      SheetRow& kept = rows->emplace_back(row);
      kept.values.resize(row.width);
      kept.numbers.resize(row.width);
      return true;
    });
  }
  ASSERT_EQ(after.size(), before.size());
  const Roster loaded = ReadXlsx(Slurped("class.xlsx")).loaded.students;
  for (std::size_t r = 0; r < before.size(); ++r) {
    // The genders are written in the file's words, the first it used for
    // each (this file writes letters too).
    if (r > 0) {
      const char gender = loaded[r - 1].getGender();
      EXPECT_EQ(after[r].values[3], gender == 'M' ? "\xE7\x94\xB7" : "\xE5\xA5\xB3");
      before[r].values[3] = after[r].values[3];
    }
    EXPECT_EQ(after[r].values, before[r].values) << "row " << r;
    // The note columns (C, I) keep their numbers, and a score its number;
    // the fields are text.
    for (std::size_t c : {2, 7, 8}) {
      if (c >= before[r].numbers.size()) continue;
      const double a = before[r].numbers[c], b = after[r].numbers[c];
      if (c == 7 && std::isnan(a)) continue;  // a score held as text becomes a number
      EXPECT_TRUE((std::isnan(a) && std::isnan(b)) || a == b) << "row " << r << " column " << c;
    }
    if (r > 0) {
      EXPECT_TRUE(std::isnan(after[r].numbers[4])) << "the phone of row " << r;
    }
  }
}

// A line break in a field becomes a blank, as a listing row needs; one in
// another column stays, in a CSV file and in a workbook.
TEST(SavedBack, LineBreaksStayInOtherColumns) {
  ScratchFolder folder;
  const std::string header =
      std::string(platform::kCsvStart) + "StuNo,Name,Gender,Phone,WeChat,Dormitory,Score,Note\r\n";
  WriteFile("class.csv", header +
                             "S1,\"Li\r\nLei\",M,1,w,d,9,\"one\r\ntwo\"\r\n"
                             "S2,B,F,2,w,d,8,\"three\nfour\"\r\n");
  Outcome outcome = RunMenu(
      {}, "1\nclass.csv\n\n16\nout.csv\n\n16\nout.xlsx\n\n1\nout.xlsx\n\n16\nagain.csv\n\n18\n");
  const std::string saved = header +
                            "S1,Li Lei,M,1,w,d,9,\"one\r\ntwo\"\r\n"
                            "S2,B,F,2,w,d,8,\"three\nfour\"\r\n";
  EXPECT_EQ(ReadFile("out.csv"), saved);
  EXPECT_EQ(ReadFile("again.csv"), saved);  // through the workbook
  EXPECT_EQ(outcome.roster[0].getName(), "Li Lei");
}

// A roster that came from a roster file, and a new one, are written as
// before: the program's own names and letters.
TEST(SavedBack, ARosterFromNoSpreadsheetIsWrittenAsBefore) {
  ScratchFolder folder;
  WriteFile("class.csv", kClassCsv);
  RunMenu({}, "1\nclass.csv\n\n16\nclass.txt\n\n15\n\n1\nclass.txt\n\n16\nout.csv\n\n18\n");
  EXPECT_TRUE(ReadFile("out.csv").starts_with(
      std::string(platform::kCsvStart) + "StuNo,Name,Gender,Phone,WeChat,Dormitory,Score\r\nS3,"));
}

// ---- Spreadsheet files in a session whose texts are GBK ----

#ifndef _WIN32

TEST(GbkSession, SpreadsheetTextsAreTheSessionsAndSavedBackAsUtf8) {
  ScratchFolder folder;
  const std::string kim = "\xEA\xB9\x80";  // a Korean letter, which GBK lacks
  const std::string utf8 = std::string(platform::kCsvStart) +
                           "\xE5\xAD\xA6\xE5\x8F\xB7,Name,Gender,Phone,WeChat,Dormitory,Score\r\n"
                           "S1," +
                           kChen +
                           ",\xE5\xA5\xB3,1,w,d,90\r\n"
                           "S2,Li" +
                           kim + ",M,2,w,d,80\r\n";
  WriteFile("class.csv", utf8);
  WriteFile("gbk.csv",
            "StuNo,Name,Gender,Phone,WeChat,Dormitory,Score\r\nS1,\xB3\xC2,F,1,w,d,9\r\n");
  GbkSession gbk;
  StreamSession streams("out.csv\nout.xlsx\n");
  Session& session = streams.session;
  Roster& STU = session.roster;
  std::ostringstream& errors = streams.errors;
  ASSERT_TRUE(LoadDefaultData(session, "class.csv"));
  EXPECT_EQ(STU[0].getName(), "\xB3\xC2\xBE\xB2");  // in GBK
  EXPECT_EQ(STU[0].getGender(), 'F');
  EXPECT_EQ(STU[1].getName(), "Li\x82\x38\x8B\x31");  // GB 18030's form of it
  EXPECT_EQ(errors.str(),
            "Warning: class.csv: line 3: some characters cannot be shown in GBK;\n"
            "  they are kept as they were and saved back so.\n");
  const std::vector<Student> students = STU.ToStudents();
  for (const char* name : {"out.csv", "out.xlsx"}) {
    ASSERT_TRUE(SaveDataToFile(session)) << name;
  }
  EXPECT_EQ(ReadFile("out.csv"), utf8);
  std::vector<std::vector<std::string>> rows = SheetValues("out.xlsx");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][1], kChen);
  EXPECT_EQ(rows[2][1], "Li" + kim);
  // The workbook loads back as the CSV file did; a CSV file without the
  // mark is the session's own, as it was.
  ASSERT_TRUE(LoadDefaultData(session, "out.xlsx"));
  EXPECT_EQ(STU.ToStudents(), students);
  ASSERT_TRUE(LoadDefaultData(session, "gbk.csv"));
  EXPECT_EQ(STU[0].getName(), "\xB3\xC2");
}

#endif

}  // namespace
