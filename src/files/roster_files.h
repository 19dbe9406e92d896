// Writing a whole roster into a file, as Save does, and the recovery files
// that keep a roster's unsaved changes when the program must end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/roster.h"
#include "core/student.h"
#include "files/save_file.h"
#include "formats/csv_format.h"
#include "formats/roster_format.h"

// The layout of a file: its header, then a record per student.
struct Layout {
  void (*header)(std::string& out);
  void (*record)(TextBuffer& out, const StudentView& stu);
};
inline constexpr Layout kRosterLayout = {AppendRosterHeader, AppendRosterRecord};
inline constexpr Layout kCsvLayout = {AppendCsvHeader, AppendCsvRecord};

// The first student with a value that a roster file cannot hold, or nothing.
std::optional<StudentView> FirstUnsavable(const Roster& roster);

// Writes the roster into file in layout and commits it; false when a write
// fails. A CSV file of a roster that came from a spreadsheet file is laid
// out as that file was (Roster::shape()), and where a CSV file begins with
// a byte order mark (not on Windows) its texts are converted from the
// session's encoding into UTF-8 (formats/session_text.h). The records are
// formatted in pieces of piece students (about 1 MB of text), as many at
// once as the work pool runs (tests make them small); the students count on
// the long work at hand (core/progress.h) as they are written, and each
// piece written is a safe point (core/interrupt.h).
inline constexpr std::size_t kSavePiece = 1 << 14;
bool WriteRoster(const Roster& roster, SaveFile& file, const Layout& layout,
                 std::size_t piece = kSavePiece);

// What a file is saved as, by its name: a workbook for a name ending in
// .xlsx, CSV for one ending in .csv, a roster file for any other.
enum class FileKind { Roster, Csv, Xlsx };
FileKind KindOfName(std::string_view name);
// Whether a worksheet holds the roster, its header row included.
bool FitsASheet(const Roster& roster);
// Writes the roster into file as a workbook and commits it, its texts in
// UTF-8: the library writes it into a temporary file of the system's
// temporary folder, which is then copied into file, so that it is saved as
// safely as any other. False when anything fails.
bool WriteWorkbook(const Roster& roster, SaveFile& file);
// Writes the roster into file as kind says.
bool WriteRosterAs(const Roster& roster, SaveFile& file, FileKind kind);

// Writes the roster, as Save would, to a new recovery file named after the
// file the roster was last loaded from or saved to: NAME.save, or
// stukel.save in the working folder when it came from no file (or NAME's
// folder takes no new file). An existing file is never written over: the
// next free name of NAME.save.1, NAME.save.2, ... is taken. A roster that
// came from a CSV file, or holds values that a roster file cannot, is
// written as CSV, with .csv added to the name; one that came from an .xlsx
// file is written as a workbook, with .xlsx added (as CSV when a sheet
// cannot hold it). It is readable by no one who may not read the roster's
// file. Returns the name; nothing when no file could be written.
std::optional<std::string> WriteRecoveryFile(const Roster& roster);
// The newest recovery file of the roster file name (NAME.save, NAME.save.N,
// each perhaps with .csv or .xlsx added) that is a regular file of the
// user's own, when one exists; others, when given, is set to how many more
// there are.
std::optional<std::string> FindRecoveryFile(const std::string& name, std::size_t* others = nullptr);
