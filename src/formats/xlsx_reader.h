// Workbooks (.xlsx, Office Open XML): the rows of the first worksheet from a
// workbook's bytes, and students from a workbook file. The zip container is
// opened with minizip and its XML parts parsed with expat. Knows no console.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/csv_format.h"

// A row of the sheet as the spreadsheet shows it: a value per column from
// the first (A) to the last that holds one (width of them), empty where a
// cell is missing. numbers[i] is the number that cell i holds, NaN where it
// holds text. The vectors may hold more, empty, values past width: they are
// kept from row to row.
struct SheetRow {
  std::size_t number = 0;  // the row's number in the sheet, from 1
  std::size_t width = 0;
  std::vector<std::string> values;
  std::vector<double> numbers;
};

// Why a workbook's rows could not be read at all.
enum class SheetRefusal {
  None,
  NotZip,       // not a zip file: no workbook
  NoWorksheet,  // a zip file without a worksheet that can be read
};

struct SheetReading {
  SheetRefusal refusal = SheetRefusal::None;
  // The XML or the zip data broke off at this row of the sheet (0: it did
  // not); the rows before were given.
  std::size_t brokenAt = 0;
  bool broken = false;
};

// Gives each row of the first worksheet of the workbook bytes that holds a
// value to row, in order, until row returns false. Cells hold shared
// strings, inline strings, numbers, booleans (TRUE, FALSE) or the text of a
// formula's result. A number is shown as the spreadsheet shows it in its
// general form: a whole number with all its digits (13800138001), others
// with up to 15 significant digits. Line breaks inside a value are kept.
SheetReading ReadSheetRows(std::string_view workbook,
                           const std::function<bool(const SheetRow&)>& row);

// True when name ends in .xlsx, in any letter case: a file that loads and
// saves as a workbook.
bool IsXlsxName(std::string_view name);
// True when name ends in .xls, .ods or .numbers, in any letter case: a
// spreadsheet's own file, which the program neither reads nor writes.
bool IsOtherSpreadsheetName(std::string_view name);

// The text a number cell shows in the general form.
std::string ShownNumber(double value);

// True when the bytes begin as a zip file does.
bool LooksLikeZip(std::string_view bytes);

struct LoadedSheet {
  LoadedCsv loaded;
  SheetRefusal refusal = SheetRefusal::None;
};

// Reads students from the workbook bytes as the CSV reader reads a file
// (csv_format.h): the first row names the columns, the same stops and
// warnings, a score cell's number is the score. HeaderOnly stops after the
// header row.
// texts, when given, converts the values into the session's encoding.
LoadedSheet ReadXlsx(std::string_view workbook, CsvPart part = CsvPart::Whole,
                     SessionTexts* texts = nullptr);
// The same for the workbook file name, its values in the session's
// encoding (SessionTexts); nothing when it cannot be opened for reading. The whole file is read
// into memory first: a zip file's directory lies at its end.
std::optional<LoadedSheet> ReadXlsxFile(const std::string& name, CsvPart part = CsvPart::Whole);
