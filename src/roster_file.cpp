#include "roster_file.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console.h"
#include "csv_format.h"
#include "formats/xlsx_reader.h"
#include "formats/xlsx_writer.h"
#include "interrupt.h"
#include "messages.h"
#include "platform/conventions.h"
#include "platform/files.h"
#include "progress.h"
#include "prompts.h"
#include "roster.h"
#include "roster_format.h"
#include "save_file.h"
#include "shared_files.h"
#include "text.h"
#include "two_threads.h"

namespace {

bool EndsInLowered(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() &&
         EqualsLowered(name.substr(name.size() - ending.size()), ending);
}

// A pipe or a device would lose what is read to look at a file before the
// load.
bool IsRegularFile(const std::string& name) {
  std::error_code error;
  return std::filesystem::is_regular_file(platform::PathOf(name), error);
}

}  // namespace

bool IsCsvName(std::string_view name) {
  return EndsInLowered(name, ".csv");
}

bool IsXlsxName(std::string_view name) {
  return EndsInLowered(name, ".xlsx");
}

bool IsOtherSpreadsheetName(std::string_view name) {
  return EndsInLowered(name, ".xls") || EndsInLowered(name, ".ods") ||
         EndsInLowered(name, ".numbers");
}

std::optional<std::string> MissingColumn(const std::string& name) {
  if (!(IsCsvName(name) || IsXlsxName(name)) || !IsRegularFile(name)) return std::nullopt;
  const char* missing = nullptr;
  if (IsCsvName(name)) {
    std::optional<LoadedCsv> header = ReadCsvFile(name, CsvPart::HeaderOnly);
    if (header) missing = header->missingColumn;
  } else {
    std::optional<LoadedSheet> header = ReadXlsxFile(name, CsvPart::HeaderOnly);
    if (header && header->refusal == SheetRefusal::None) missing = header->loaded.missingColumn;
  }
  if (missing == nullptr) return std::nullopt;
  return missing;
}

namespace {

// TRANSLATORS: why a file cannot be loaded, after "cannot load NAME: ".
constexpr const char* kNoWorkbook = MessageId("it is not an .xlsx workbook");

}  // namespace

std::optional<std::string> RefusedFile(const std::string& name) {
  if (!IsRegularFile(name)) return std::nullopt;
  if (IsOtherSpreadsheetName(name)) {
    return Translated(
        "the program reads CSV and .xlsx files only;\n"
        "  save it from the spreadsheet as .xlsx or CSV");
  }
  if (IsXlsxName(name)) {
    std::optional<LoadedSheet> header = ReadXlsxFile(name, CsvPart::HeaderOnly);
    if (header && header->refusal != SheetRefusal::None) return Translated(kNoWorkbook);
  }
  return std::nullopt;
}

namespace {

constexpr const char* kNoData = MessageId("\n\tThere is no data in the Students Kel.");
constexpr const char* kOpenFailed = MessageId("\n\tFile %1 opened failed.\n");
constexpr const char* kOpenSucceeded = MessageId("\n\tFile %1 opened success.\n");
constexpr const char* kSaveFailed = MessageId("\n\tFile %1 saved failed.\n");
constexpr const char* kOtherSpreadsheet = MessageId(
    "\n\tFile %1 is a spreadsheet's own file,"
    "\n\twhich the program cannot read. It reads CSV and .xlsx files:"
    "\n\tsave it from the spreadsheet as .xlsx or CSV, and load that.\n");

// A reader's warning tells what stopped it and then, after the last "; ",
// what that left ("the score "x" is not a number; the students before it
// were read"). Shown after "Warning: " and a file name it would pass 80
// columns, so the two are shown on lines of their own; the cause keeps its
// semicolon. The last "; " is the one: the cause may quote a value from the
// file that holds one. A translation puts its own semicolon between them.
std::pair<std::string_view, std::string_view> SplitWarning(std::string_view warning) {
  // TRANSLATORS: what stands between the two parts of a load's warning,
  // as in "the score "x" is not a number; the students before it were
  // read". It is where the warning goes on to its next line; blanks after
  // it are dropped there.
  const std::string_view separator = Translated("; ");
  const std::size_t split = warning.rfind(separator);
  if (split == std::string_view::npos) return {warning, {}};
  const std::size_t blanks = separator.size() - separator.find_last_not_of(' ') - 1;
  return {warning.substr(0, split + separator.size() - blanks),
          warning.substr(split + separator.size())};
}

// What loading a file came to.
struct Loading {
  enum class Result { Loaded, CannotOpen, NoColumn, NoWorkbook, OtherSpreadsheet };
  Result result;
  std::vector<std::string> warnings;  // when loaded
  std::string missingColumn;          // when a CSV file lacks a column
  std::optional<LockHolder> holder;   // when loaded: whose live lock the file has
};

// Reads a roster file, or a CSV file by its name, and puts its students in
// place of the roster's, which now has that file (and its lock). The
// roster stays when the file cannot be opened or lacks a column, or memory
// runs out before its students are read (a load that runs out midway keeps
// the students read before, with a warning).
Loading LoadRosterFile(const std::string& name) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(name, error);
  LongWork work(ProgressTask::Loading, error ? 0 : size, name);
  const std::optional<FileLook> before = LookAt(name);
  Loading loading{Loading::Result::Loaded, {}, {}, {}};
  if (IsOtherSpreadsheetName(name)) return {Loading::Result::OtherSpreadsheet, {}, {}, {}};
  if (IsXlsxName(name)) {
    std::optional<LoadedSheet> loaded = ReadXlsxFile(name);
    if (!loaded) return {Loading::Result::CannotOpen, {}, {}, {}};
    if (loaded->refusal != SheetRefusal::None) return {Loading::Result::NoWorkbook, {}, {}, {}};
    if (loaded->loaded.missingColumn != nullptr) {
      return {Loading::Result::NoColumn, {}, loaded->loaded.missingColumn, {}};
    }
    loaded->loaded.students.Matches(name);
    STU = std::move(loaded->loaded.students);
    loading.warnings = std::move(loaded->loaded.warnings);
  } else if (IsCsvName(name)) {
    std::optional<LoadedCsv> loaded = ReadCsvFile(name);
    if (!loaded) return {Loading::Result::CannotOpen, {}, {}, {}};
    if (loaded->missingColumn != nullptr) {
      return {Loading::Result::NoColumn, {}, loaded->missingColumn, {}};
    }
    loaded->students.Matches(name);
    STU = std::move(loaded->students);
    loading.warnings = std::move(loaded->warnings);
  } else {
    std::optional<LoadedRoster> loaded = ReadRosterFile(name);
    if (!loaded) return {Loading::Result::CannotOpen, {}, {}, {}};
    loaded->students.Matches(name);
    STU = std::move(loaded->students);
    loading.warnings = std::move(loaded->warnings);
  }
  loading.holder = sharedFiles().Loaded(before);
  return loading;
}

// Reads the answer to a prompt already written, a file name or a word:
// ENTER gives fallback, otherwise one word is read (a line of blanks is no
// answer).
std::string WordOrEnter(const char* fallback) {
  Console& io = console();
  if (io.EnterPressed()) return fallback;
  return io.Word();
}

// Whether to save over a file that has changed since this run loaded or
// saved it, asked behind the Save prompt's answer.
enum class Overwrite { Yes, AnotherName, Leave };
Overwrite AskOverwrite(const std::string& name) {
  Console& io = console();
  io.out() << Format(Translated("\n\tFile %1 has been changed since it was loaded or saved here."
                                "\n\tInput y to overwrite those changes, or ENTER to choose "
                                "another name:"),
                     io.Shown(name));
  io.Discard();
  const std::string answer = WordOrEnter("");
  if (answer == "y" || answer == "Y") return Overwrite::Yes;
  return answer == "000" ? Overwrite::Leave : Overwrite::AnotherName;
}

// The layout that Save writes: the header, then a record per student.
struct Layout {
  void (*header)(std::string& out);
  void (*record)(std::string& out, const StudentView& stu);
};
constexpr Layout kRosterLayout = {AppendRosterHeader, AppendRosterRecord};
constexpr Layout kCsvLayout = {AppendCsvHeader, AppendCsvRecord};

// The first student with a value that a roster file cannot hold, or nothing.
std::optional<StudentView> FirstUnsavable() {
  for (const StudentView& stu : STU) {
    if (HasUnsavableValue(stu)) return stu;
  }
  return std::nullopt;
}

// Writes the roster into file in layout; false when a write fails. A large
// roster's records are formatted on both cores.
// A CSV file of a roster that came from a spreadsheet file is laid out as
// that file was (its shape).
// Where a CSV file begins with a byte order mark (not on Windows), its texts
// are UTF-8 in every session: converted from the session's encoding.
bool WriteText(SaveFile& file, const Layout& layout) {
  const bool csv = &layout == &kCsvLayout;
  const SheetShape* shape = csv ? STU.shape() : nullptr;
  std::optional<SessionTexts> texts;
  if (csv && !platform::kCsvStart.empty()) texts = SessionTexts::ForSession();
  std::string utf8;
  auto write = [&](std::string_view text) {
    if (!texts) return file.Write(text);
    utf8.clear();
    texts->Write(text, utf8);
    return file.Write(utf8);
  };
  std::string header;
  if (shape != nullptr) {
    AppendCsvHeader(header, *shape);
  } else {
    layout.header(header);
  }
  bool written = true;
  if (csv && header.starts_with(platform::kCsvStart)) {  // the mark is UTF-8 already
    written = file.Write(platform::kCsvStart);
    header.erase(0, platform::kCsvStart.size());
  }
  written = written && write(header);
  constexpr std::size_t kPiece = 1 << 14;  // students, about 1 MB of text
  FormatInPieces(
      STU.size(), kPiece,
      [&](std::string& text, std::size_t from, std::size_t to) {
        if (shape != nullptr) {
          for (std::size_t i = from; i < to; ++i) AppendCsvRecord(text, STU, i);
        } else {
          for (std::size_t i = from; i < to; ++i) layout.record(text, STU[i]);
        }
        ProgressAdd(to - from);
      },
      [&](const std::string& text) {
        Checkpoint();
        written = written && write(text);
      });
  return written && file.Commit();
}

// A file name of its own in the system's temporary folder, removed when
// this goes.
class TemporaryFile {
 public:
  TemporaryFile() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::random_device random;
    for (int attempt = 0; attempt < 100 && name_.empty(); ++attempt) {
      const std::string name = platform::NameOf(
          folder / ("stukel-" + std::to_string(random()) + std::to_string(random()) + ".xlsx"));
      const int descriptor = platform::CreateNewFile(name, platform::Permissions::Private);
      if (descriptor < 0) continue;
      platform::CloseFile(descriptor);
      name_ = name;
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!name_.empty()) platform::RemoveFile(name_);
  }
  // Empty when none could be made.
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// Writes the roster into file as a workbook: the library writes it into a
// temporary file, which is then copied into file as any saved text is, so
// that it is saved as safely. False when anything fails.
bool WriteWorkbook(SaveFile& file) {
  TemporaryFile workbook;
  if (workbook.name().empty()) return false;
  {
    std::optional<XlsxWriter> writer = XlsxWriter::Create(workbook.name());
    if (!writer) return false;
    std::optional<SessionTexts> texts = SessionTexts::ForSession();
    writer->ConvertToUtf8(texts ? &*texts : nullptr);
    const SheetShape* shape = STU.shape();
    if (shape != nullptr) {
      WriteXlsxHeader(*writer, *shape);
    } else {
      WriteXlsxHeader(*writer);
    }
    for (std::size_t i = 0; i < STU.size(); ++i) {
      if (!writer->NextRow()) return false;
      if (shape != nullptr) {
        WriteXlsxRecord(*writer, STU, i);
      } else {
        WriteXlsxRecord(*writer, STU[i]);
      }
      if ((i + 1) % kProgressPiece == 0) {
        ProgressAdd(kProgressPiece);
        Checkpoint();
      }
    }
    if (!writer->Close()) return false;
  }
  std::optional<InputFile> input = InputFile::Open(workbook.name());
  if (!input) return false;
  std::string block(1 << 20, '\0');
  std::uintmax_t at = 0;
  for (;;) {
    Checkpoint();
    const long got = input->Read(block.data(), block.size(), at);
    if (got < 0) return false;
    if (got == 0) break;
    if (!file.Write(std::string_view(block.data(), static_cast<std::size_t>(got)))) return false;
    at += static_cast<std::uintmax_t>(got);
  }
  return file.Commit();
}

enum class FileKind { Roster, Csv, Xlsx };

bool WriteRoster(SaveFile& file, FileKind kind) {
  switch (kind) {
    case FileKind::Roster:
      return WriteText(file, kRosterLayout);
    case FileKind::Csv:
      return WriteText(file, kCsvLayout);
    case FileKind::Xlsx:
      return WriteWorkbook(file);
  }
  return false;
}

// Says which columns of the spreadsheet file the roster came from a roster
// file has left out.
void SayOtherColumnsDropped() {
  const SheetShape* shape = STU.shape();
  if (shape == nullptr || shape->others.empty()) return;
  Console& io = console();
  std::string names;
  for (std::size_t column : shape->others) {
    // TRANSLATORS: what separates the names in a list of columns.
    if (!names.empty()) names += Translated(", ");
    names += shape->header[column];
  }
  io.out() << Format(Translated("\n\tThe columns %1 are not kept in a roster file.\n"),
                     io.Shown(names));
}

// Whether a worksheet holds the roster, its header row included.
bool FitsASheet() {
  return STU.size() < kMostSheetRows;
}

}  // namespace

bool LoadData() {
  Console& io = console();
  ShowNotice();
  if (STU.empty()) io.out() << Translated(kNoData);
  const char* prompt =
      Translated("\n\tPress ENTER to load default file(stu.txt), or input a file name:");
  io.out() << prompt;
  io.Discard();
  for (;;) {
    std::string name = WordOrEnter("stu.txt");
    if (name == "000") return false;
    Loading loading = LoadRosterFile(name);
    if (loading.result != Loading::Result::Loaded) {
      if (loading.result == Loading::Result::CannotOpen) {
        io.out() << Format(Translated(kOpenFailed), io.Shown(name));
      } else if (loading.result == Loading::Result::NoWorkbook) {
        io.out() << Format(
            Translated("\n\tFile %1 is not an .xlsx workbook; nothing was loaded.\n"),
            io.Shown(name));
      } else if (loading.result == Loading::Result::OtherSpreadsheet) {
        io.out() << Format(Translated(kOtherSpreadsheet), io.Shown(name));
      } else {
        io.out() << Format(Translated("\n\tFile %1 has no column %2; nothing was loaded.\n"),
                           io.Shown(name), Translated(loading.missingColumn.c_str()));
      }
      io.out() << prompt;
      io.Discard();
      continue;
    }
    InterruptsHeld held;  // the roster is replaced: the report shows whole
    io.out() << Format(Translated(kOpenSucceeded), io.Shown(name));
    for (const std::string& warning : loading.warnings) {
      auto [cause, outcome] = SplitWarning(warning);
      if (outcome.empty()) {
        io.out() << Format(Translated("\n\tWarning: %1.\n"), io.Shown(cause));
      } else {
        io.out() << Format(Translated("\n\tWarning: %1\n\t%2.\n"), io.Shown(cause),
                           io.Shown(outcome));
      }
    }
    io.out() << Format(Translated("\n\tThere are %1 students imported.\n"), STU.size());
    if (const std::optional<LockHolder>& holder = loading.holder) {
      io.out() << Format(Translated("\n\tFile %1 is in use by %2\n\ton %3 since %4.\n"),
                         io.Shown(name), io.Shown(holder->who), io.Shown(holder->host),
                         io.Shown(holder->since));
    }
    return true;
  }
}

bool LoadDefaultData(const std::string& name) {
  Console& io = console();
  if (std::optional<std::string> recovery = FindRecoveryFile(name)) {
    io.errors() << Format(Translated("Warning: %1 holds unsaved changes from an earlier run;\n"
                                     "  load it with menu 1 to get them back.\n"),
                          io.ShownInErrors(*recovery));
  }
  Loading loading = LoadRosterFile(name);
  switch (loading.result) {
    case Loading::Result::CannotOpen:
      return false;
    case Loading::Result::NoColumn:
      io.errors() << Format(
          Translated("Warning: %1: the file has no column %2; nothing was loaded.\n"),
          io.ShownInErrors(name), Translated(loading.missingColumn.c_str()));
      return false;
    case Loading::Result::NoWorkbook:
      io.errors() << Format(
          Translated("Warning: %1: the file is not an .xlsx workbook; nothing was loaded.\n"),
          io.ShownInErrors(name));
      return false;
    case Loading::Result::OtherSpreadsheet:
      io.errors() << Format(Translated("Warning: %1: the program reads CSV and .xlsx files only;\n"
                                       "  save it from the spreadsheet as .xlsx or CSV.\n"),

                            io.ShownInErrors(name));
      return false;
    case Loading::Result::Loaded:
      break;
  }
  for (const std::string& warning : loading.warnings) {
    // A line that goes on is indented, to read as the same message's.
    auto [cause, outcome] = SplitWarning(warning);
    if (outcome.empty()) {
      io.errors() << Format(Translated("Warning: %1: %2.\n"), io.ShownInErrors(name),
                            io.ShownInErrors(cause));
    } else {
      io.errors() << Format(Translated("Warning: %1: %2\n  %3.\n"), io.ShownInErrors(name),
                            io.ShownInErrors(cause), io.ShownInErrors(outcome));
    }
  }
  if (const std::optional<LockHolder>& holder = loading.holder) {
    io.errors() << Format(Translated("Warning: %1 is in use by %2\n  on %3 since %4.\n"),
                          io.ShownInErrors(name), io.ShownInErrors(holder->who),
                          io.ShownInErrors(holder->host), io.ShownInErrors(holder->since));
  }
  return true;
}

void CheckData() {
  if (STU.empty()) LoadData();
}

bool SaveDataToFile() {
  Console& io = console();
  ShowNotice();
  if (STU.empty()) {
    io.out() << Translated(kNoData);
    return false;
  }
  const char* prompt =
      Translated("\n\tPress ENTER to save data to stu_out.txt, or input a file name:");
  io.out() << prompt;
  io.Discard();
  for (;;) {
    std::string name = WordOrEnter("stu_out.txt");
    if (name == "000") return false;
    if (IsOtherSpreadsheetName(name)) {
      io.out() << Format(Translated("\n\tThe program cannot write %1, a spreadsheet's own file."
                                    "\n\tSave to a name ending in .xlsx or .csv.\n"),
                         io.Shown(name))
               << prompt;
      io.Discard();
      continue;
    }
    const bool csv = IsCsvName(name);
    const bool xlsx = IsXlsxName(name);
    if (xlsx && !FitsASheet()) {
      io.out() << Format(Translated("\n\tA worksheet holds %1 students at most; nothing was saved."
                                    "\n\tSave to a name ending in .csv to keep them all.\n"),
                         kMostSheetRows - 1)
               << prompt;
      io.Discard();
      continue;
    }
    if (!csv && !xlsx) {
      if (std::optional<StudentView> stu = FirstUnsavable()) {
        io.out() << Format(Translated("\n\tStudent No. %1 has a value with blanks"
                                      "\n\tthat a roster file cannot hold; nothing was saved."
                                      "\n\tSave to a name ending in .csv to keep such values.\n"),
                           io.Shown(stu->getNo()))
                 << prompt;
        io.Discard();
        continue;
      }
    }
    if (sharedFiles().ChangedBehindOurBack(name)) {
      const Overwrite overwrite = AskOverwrite(name);
      if (overwrite == Overwrite::Leave) return false;
      if (overwrite == Overwrite::AnotherName) {
        io.out() << prompt;
        io.Discard();
        continue;
      }
    }
    std::optional<SaveFile> file = SaveFile::Open(name);
    if (!file) {
      io.out() << Format(Translated(kOpenFailed), io.Shown(name)) << prompt;
      io.Discard();
      continue;
    }
    io.out() << Format(Translated(kOpenSucceeded), io.Shown(name));
    io.Flush();                  // before the roster, which may go to the same output (/dev/stdout)
    std::string savedTo = name;  // before the file is written: the copy can fail
    bool written;
    try {
      // A file written in place is not left half old, half new.
      std::optional<SignalsDeferred> deferred;
      if (!file->StopsCleanly()) deferred.emplace();
      // A roster written to the terminal is its own progress.
      LongWork work(ProgressTask::Saving, file->WritesToTerminal() ? 0 : STU.size(), name);
      written = WriteRoster(*file, xlsx ? FileKind::Xlsx : csv ? FileKind::Csv : FileKind::Roster);
    } catch (const Interrupted&) {
      file.reset();  // the temporary file goes; the target stays as it was
      io.DropOutput();
      io.out() << Format(Translated(kSaveFailed), io.Shown(name));
      throw Interrupted{.outputKept = true};
    } catch (const std::bad_alloc&) {
      file.reset();
      io.out() << Format(Translated(kSaveFailed), io.Shown(name));
      throw;
    }
    InterruptsHeld held;  // the save is done or failed: the report shows whole
    if (!written) {
      io.out() << Format(Translated(kSaveFailed), io.Shown(name));
      return false;
    }
    // A pipe or a device took a copy: the roster itself is saved only in a
    // file, which a recovery file may then leave alone. What can fail comes
    // first: a roster marked saved is one that says so.
    if (file->IsFile()) {
      sharedFiles().Saved(name);
      STU.Matches(std::move(savedTo));
    }
    if (!csv && !xlsx) SayOtherColumnsDropped();
    io.out() << Format(Translated("\n\tThere are %1 students saved to file: %2.\n"), STU.size(),
                       io.Shown(name));
    return true;
  }
}

namespace {

// The names a recovery file of base may take, in the order they are tried.
std::string RecoveryName(const std::string& base, int number, FileKind kind) {
  const char* ending = kind == FileKind::Csv ? ".csv" : kind == FileKind::Xlsx ? ".xlsx" : "";
  return base + ".save" + (number > 0 ? "." + std::to_string(number) : "") + ending;
}

}  // namespace

std::optional<std::string> WriteRecoveryFile() {
  SignalsDeferred deferred;
  // A roster file cannot hold values with blanks, nor a CSV file's empty
  // values: then the recovery file is CSV, and its name says so. One from a
  // workbook is a workbook, where a sheet holds it.
  FileKind kind = FileKind::Roster;
  if (IsXlsxName(STU.file()) && FitsASheet()) {
    kind = FileKind::Xlsx;
  } else if (IsCsvName(STU.file()) || IsXlsxName(STU.file()) || FirstUnsavable().has_value()) {
    kind = FileKind::Csv;
  }
  std::vector<std::string> bases;
  if (!STU.file().empty()) bases.push_back(STU.file());
  bases.emplace_back("stukel");  // no file, or its folder takes no new one
  constexpr int kNames = 1000;
  for (const std::string& base : bases) {
    for (int number = 0; number < kNames; ++number) {
      const std::string name = RecoveryName(base, number, kind);
      std::error_code error;
      const std::filesystem::file_type type =
          std::filesystem::symlink_status(platform::PathOf(name), error).type();
      if (type != std::filesystem::file_type::not_found) {
        if (type == std::filesystem::file_type::none) break;  // the folder cannot be looked in
        continue;
      }
      std::optional<SaveFile> file = SaveFile::OpenNew(name);
      if (!file) break;
      if (WriteRoster(*file, kind)) return name;
      if (errno != EEXIST) break;  // a file of that name came meanwhile: the next number
    }
  }
  return std::nullopt;
}

std::optional<std::string> FindRecoveryFile(const std::string& name) {
  for (FileKind kind : {FileKind::Roster, FileKind::Csv, FileKind::Xlsx}) {
    const std::string recovery = RecoveryName(name, 0, kind);
    std::error_code error;
    if (std::filesystem::exists(
            std::filesystem::symlink_status(platform::PathOf(recovery), error))) {
      return recovery;
    }
  }
  return std::nullopt;
}
