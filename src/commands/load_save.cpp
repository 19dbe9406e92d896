#include "commands/load_save.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "commands/listing.h"
#include "core/interrupt.h"
#include "core/messages.h"
#include "core/progress.h"
#include "core/roster.h"
#include "core/text.h"
#include "core/work_pool.h"
#include "files/roster_files.h"
#include "files/save_file.h"
#include "files/shared_files.h"
#include "formats/csv_format.h"
#include "formats/roster_format.h"
#include "formats/xlsx_reader.h"
#include "formats/xlsx_writer.h"
#include "platform/files.h"
#include "terminal/console.h"

namespace {

// A pipe or a device would lose what is read to look at a file before the
// load.
bool IsRegularFile(const std::string& name) {
  std::error_code error;
  return std::filesystem::is_regular_file(platform::PathOf(name), error);
}

// TRANSLATORS: why a file cannot be loaded, after "cannot load NAME: ".
constexpr const char* kNoWorkbook = MessageId("it is not an .xlsx workbook");

}  // namespace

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

// Tells each of a load's warnings: as oneLine(cause), or as
// twoLines(cause, outcome) where the warning goes on after its cause.
template <typename OneLine, typename TwoLines>
void TellWarnings(const std::vector<std::string>& warnings, OneLine oneLine, TwoLines twoLines) {
  for (const std::string& warning : warnings) {
    auto [cause, outcome] = SplitWarning(warning);
    if (outcome.empty()) {
      oneLine(cause);
    } else {
      twoLines(cause, outcome);
    }
  }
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
Loading LoadRosterFile(Session& session, const std::string& name) {
  // One look gives the size of what the load reads and the state that a
  // later save compares with.
  const std::optional<FileLook> before = LookAt(name);
  LongWork work(ProgressTask::Loading, before ? before->state.size : 0, name);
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
    session.roster = std::move(loaded->loaded.students);
    loading.warnings = std::move(loaded->loaded.warnings);
  } else if (IsCsvName(name)) {
    std::optional<LoadedCsv> loaded = ReadCsvFile(name);
    if (!loaded) return {Loading::Result::CannotOpen, {}, {}, {}};
    if (loaded->missingColumn != nullptr) {
      return {Loading::Result::NoColumn, {}, loaded->missingColumn, {}};
    }
    loaded->students.Matches(name);
    session.roster = std::move(loaded->students);
    loading.warnings = std::move(loaded->warnings);
  } else {
    std::optional<LoadedRoster> loaded = ReadRosterFile(name);
    if (!loaded) return {Loading::Result::CannotOpen, {}, {}, {}};
    loaded->students.Matches(name);
    session.roster = std::move(loaded->students);
    loading.warnings = std::move(loaded->warnings);
  }
  loading.holder = session.files.Loaded(before);
  // Each warning of a reader tells where it stopped: the file holds more.
  session.files.NoteReading(before, loading.warnings.empty());
  return loading;
}

// Reads the answer to a prompt already written, a file name or a word:
// ENTER gives fallback, otherwise one word is read (a line of blanks is no
// answer).
std::string WordOrEnter(Session& session, const char* fallback) {
  Console& io = session.console;
  if (io.EnterPressed()) return fallback;
  return io.Word();
}

// Whether to save over a file that would lose what this run never saw: it
// has changed since this run loaded or saved it, or holds students that
// its load did not read. Asked behind the Save prompt's answer, in every
// session: the loss would be certain.
enum class Overwrite { Yes, AnotherName, Leave };
Overwrite AskOverwrite(Session& session, const std::string& name, bool changed);

// Locks the file name for the save (another session's save to it waits, or
// is waited for) and looks under the lock whether it changed behind this
// run's back: then the user is asked, with the lock let go meanwhile, and
// the look is taken again under the lock. Yes when the save may go on,
// under saving.
Overwrite LockAndAsk(Session& session, const std::string& name, SaveLock& saving) {
  std::optional<platform::FileState> agreed;  // the change the user said may be overwritten
  bool asked = false;  // once said yes to, the students the load did not read go too
  for (;;) {
    saving = SaveLock(name);
    const std::optional<platform::FileState> now = session.files.ChangedBehindOurBack(name);
    const bool changed = now && now != agreed;
    if (!changed && (asked || !session.files.HoldsUnreadStudents(name))) return Overwrite::Yes;
    saving = SaveLock();
    const Overwrite answer = AskOverwrite(session, name, changed);
    if (answer != Overwrite::Yes) return answer;
    agreed = now;
    asked = true;
  }
}

// Asks the question for a file that changed behind this run's back, or else
// for one that its load read only in part.
Overwrite AskOverwrite(Session& session, const std::string& name, bool changed) {
  Console& io = session.console;
  if (changed) {
    io.out() << Format(Translated("\n\tFile %1 has been changed since it was loaded or saved here."
                                  "\n\tInput y to overwrite those changes, or ENTER to choose "
                                  "another name:"),
                       io.Shown(name));
  } else {
    io.out() << Format(Translated("\n\tFile %1 was loaded only in part: saving over it would"
                                  "\n\tremove the students after where the load stopped."
                                  "\n\tInput y to save all the same, or ENTER to choose "
                                  "another name:"),
                       io.Shown(name));
  }
  io.Discard();
  const std::string answer = WordOrEnter(session, "");
  if (answer == "y" || answer == "Y") return Overwrite::Yes;
  return answer == "000" ? Overwrite::Leave : Overwrite::AnotherName;
}

// Says which columns of the spreadsheet file the roster came from a roster
// file has left out.
void SayOtherColumnsDropped(Session& session) {
  const SheetShape* shape = session.roster.shape();
  if (shape == nullptr || shape->others.empty()) return;
  Console& io = session.console;
  std::string names;
  for (std::size_t column : shape->others) {
    // TRANSLATORS: what separates the names in a list of columns.
    if (!names.empty()) names += Translated(", ");
    names += shape->header[column];
  }
  io.out() << Format(Translated("\n\tThe columns %1 are not kept in a roster file.\n"),
                     io.Shown(names));
}

// Tells on standard error, in the system's words, why the save to name
// failed, after what the dialogue said of it.
void TellWhySaveFailed(Session& session, const std::string& name, int error) {
  Console& io = session.console;
  io.Flush();
  io.errors() << "stukel: "
              << Format(
                     Translated("cannot write %1: %2"), io.ShownInErrors(name),
                     ErrorText(std::error_code(error != 0 ? error : EIO, std::generic_category())))
              << '\n';
  io.errors().flush();
}

}  // namespace

bool AnsweredYes(Session& session, std::string_view question) {
  Console& io = session.console;
  io.out() << question;
  io.Discard();
  if (io.EnterPressed()) return false;
  const std::string answer = io.Word();
  return answer == "y" || answer == "Y";
}

bool MayLoseUnsavedChanges(Session& session, const char* question) {
  if (!session.console.inputIsTerminal() || !session.roster.unsavedChanges()) return true;
  return AnsweredYes(session, Translated(question));
}

bool LoadData(Session& session) {
  Console& io = session.console;
  if (!MayLoseUnsavedChanges(
          session, MessageId("\n\tThe roster has unsaved changes, which loading a file would lose."
                             "\n\tInput y to load all the same, or ENTER to keep them:"))) {
    return false;
  }
  ShowNotice(session);
  if (session.roster.empty()) io.out() << Translated(kNoData);
  const char* prompt =
      Translated("\n\tPress ENTER to load default file(stu.txt), or input a file name:");
  io.out() << prompt;
  io.Discard();
  for (;;) {
    std::string name = WordOrEnter(session, "stu.txt");
    if (name == "000") return false;
    Loading loading = LoadRosterFile(session, name);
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
    TellWarnings(
        loading.warnings,
        [&](std::string_view cause) {
          io.out() << Format(Translated("\n\tWarning: %1.\n"), io.Shown(cause));
        },
        [&](std::string_view cause, std::string_view outcome) {
          io.out() << Format(Translated("\n\tWarning: %1\n\t%2.\n"), io.Shown(cause),
                             io.Shown(outcome));
        });
    io.out() << Format(Translated("\n\tThere are %1 students imported.\n"), session.roster.size());
    if (const std::optional<LockHolder>& holder = loading.holder) {
      io.out() << Format(Translated("\n\tFile %1 is in use by %2\n\ton %3 since %4.\n"),
                         io.Shown(name), io.Shown(holder->who), io.Shown(holder->host),
                         io.Shown(holder->since));
    }
    return true;
  }
}

bool LoadDefaultData(Session& session, const std::string& name, std::string* warnings) {
  Console& io = session.console;
  auto warn = [&](const std::string& text) {
    io.errors() << text;
    if (warnings != nullptr) *warnings += text;
  };
  std::size_t others = 0;
  if (std::optional<std::string> recovery = FindRecoveryFile(name, &others)) {
    if (others == 0) {
      warn(Format(Translated("Warning: %1 holds unsaved changes from an earlier run;\n"
                             "  load it with menu 1 to get them back.\n"),
                  io.ShownInErrors(*recovery)));
    } else {
      warn(Format(Translated("Warning: %1 holds the latest unsaved changes of %2 earlier runs;\n"
                             "  load it with menu 1 to get them back.\n"),
                  io.ShownInErrors(*recovery), others + 1));
    }
  }
  Loading loading = LoadRosterFile(session, name);
  switch (loading.result) {
    case Loading::Result::CannotOpen:
      return false;
    case Loading::Result::NoColumn:
      warn(Format(Translated("Warning: %1: the file has no column %2; nothing was loaded.\n"),
                  io.ShownInErrors(name), Translated(loading.missingColumn.c_str())));
      return false;
    case Loading::Result::NoWorkbook:
      warn(Format(Translated("Warning: %1: the file is not an .xlsx workbook; nothing was loaded.\n"),
                  io.ShownInErrors(name)));
      return false;
    case Loading::Result::OtherSpreadsheet:
      warn(Format(Translated("Warning: %1: the program reads CSV and .xlsx files only;\n"
                             "  save it from the spreadsheet as .xlsx or CSV.\n"),
                  io.ShownInErrors(name)));
      return false;
    case Loading::Result::Loaded:
      break;
  }
  // A line that goes on is indented, to read as the same message's.
  TellWarnings(
      loading.warnings,
      [&](std::string_view cause) {
        warn(Format(Translated("Warning: %1: %2.\n"), io.ShownInErrors(name),
                    io.ShownInErrors(cause)));
      },
      [&](std::string_view cause, std::string_view outcome) {
        warn(Format(Translated("Warning: %1: %2\n  %3.\n"), io.ShownInErrors(name),
                    io.ShownInErrors(cause), io.ShownInErrors(outcome)));
      });
  if (const std::optional<LockHolder>& holder = loading.holder) {
    warn(Format(Translated("Warning: %1 is in use by %2\n  on %3 since %4.\n"),
                io.ShownInErrors(name), io.ShownInErrors(holder->who),
                io.ShownInErrors(holder->host), io.ShownInErrors(holder->since)));
  }
  return true;
}

void CheckData(Session& session) {
  if (session.roster.empty()) LoadData(session);
}

bool SaveDataToFile(Session& session) {
  Console& io = session.console;
  ShowNotice(session);
  if (session.roster.empty()) {
    io.out() << Translated(kNoData);
    return false;
  }
  const char* prompt =
      Translated("\n\tPress ENTER to save data to stu_out.txt, or input a file name:");
  io.out() << prompt;
  io.Discard();
  for (;;) {
    std::string name = WordOrEnter(session, "stu_out.txt");
    if (name == "000") return false;
    if (IsOtherSpreadsheetName(name)) {
      io.out() << Format(Translated("\n\tThe program cannot write %1, a spreadsheet's own file."
                                    "\n\tSave to a name ending in .xlsx or .csv.\n"),
                         io.Shown(name))
               << prompt;
      io.Discard();
      continue;
    }
    const FileKind kind = KindOfName(name);
    if (kind == FileKind::Xlsx && !FitsASheet(session.roster)) {
      io.out() << Format(Translated("\n\tA worksheet holds %1 students at most; nothing was saved."
                                    "\n\tSave to a name ending in .csv to keep them all.\n"),
                         kMostSheetRows - 1)
               << prompt;
      io.Discard();
      continue;
    }
    if (kind == FileKind::Roster) {
      if (std::optional<StudentView> stu = FirstUnsavable(session.roster)) {
        io.out() << Format(Translated("\n\tStudent No. %1 has a value with blanks"
                                      "\n\tthat a roster file cannot hold; nothing was saved."
                                      "\n\tSave to a name ending in .csv to keep such values.\n"),
                           io.Shown(stu->getNo()))
                 << prompt;
        io.Discard();
        continue;
      }
    }
    SaveLock saving;  // until the roster is saved and what it saved is remembered
    const Overwrite overwrite = LockAndAsk(session, name, saving);
    if (overwrite == Overwrite::Leave) return false;
    if (overwrite == Overwrite::AnotherName) {
      io.out() << prompt;
      io.Discard();
      continue;
    }
    errno = 0;
    std::optional<SaveFile> file = SaveFile::Open(name);
    if (!file) {
      const int error = errno;
      io.out() << Format(Translated(kOpenFailed), io.Shown(name));
      TellWhySaveFailed(session, name, error);
      io.out() << prompt;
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
      LongWork work(ProgressTask::Saving, file->WritesToTerminal() ? 0 : session.roster.size(),
                    name);
      written = WriteRosterAs(session.roster, *file, kind);
    } catch (const Interrupted&) {
      file.reset();  // the temporary file goes; the target stays as it was
      io.DropOutput();
      io.out() << Format(Translated(kSaveFailed), io.Shown(name));
      throw Interrupted{.outputKept = true};
    } catch (const std::bad_alloc&) {
      file.reset();
      io.out() << Format(Translated(kSaveFailed), io.Shown(name));
      TellWhySaveFailed(session, name, ENOMEM);
      throw;
    }
    InterruptsHeld held;  // the save is done or failed: the report shows whole
    if (!written) {
      io.out() << Format(Translated(kSaveFailed), io.Shown(name));
      TellWhySaveFailed(session, name, file->error());
      return false;
    }
    // A pipe or a device took a copy: the roster itself is saved only in a
    // file, which a recovery file may then leave alone. What can fail comes
    // first: a roster marked saved is one that says so.
    if (file->IsFile()) {
      session.files.Saved(name);
      session.roster.Matches(std::move(savedTo));
    }
    if (kind == FileKind::Roster) SayOtherColumnsDropped(session);
    io.out() << Format(Translated("\n\tThere are %1 students saved to file: %2.\n"),
                       session.roster.size(), io.Shown(name));
    return true;
  }
}
