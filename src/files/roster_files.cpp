#include "files/roster_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/interrupt.h"
#include "core/progress.h"
#include "core/work_pool.h"
#include "formats/input_file.h"
#include "formats/session_text.h"
#include "formats/xlsx_reader.h"
#include "formats/xlsx_writer.h"
#include "platform/conventions.h"
#include "platform/file_state.h"
#include "platform/files.h"

// The first student with a value that a roster file cannot hold, or nothing.
// A large roster is looked through on every core, each part from its start
// until it finds one or reaches a student that another part found before
// it. No signal stops it: a recovery file's layout depends on the answer.
std::optional<StudentView> FirstUnsavable(const Roster& roster) {
  constexpr std::size_t kPartStudents = 1 << 16;
  constexpr std::size_t kBlock = 1 << 12;  // students between looks at the others
  const std::size_t count = roster.size();
  const std::size_t parts = PartsFor(count, kPartStudents);
  std::atomic<std::size_t> first{count};
  Pool().Run(parts, [&](std::size_t part, std::stop_token) {
    const std::size_t end = PartBegin(count, parts, part + 1);
    for (std::size_t i = PartBegin(count, parts, part); i < end;) {
      if (i >= first.load(std::memory_order_relaxed)) return;
      for (const std::size_t block = std::min(end, i + kBlock); i < block; ++i) {
        if (!HasUnsavableValue(roster[i])) continue;
        // The lowest of the parts' finds wins.
        for (std::size_t seen = first.load(); i < seen && !first.compare_exchange_weak(seen, i);) {
        }
        return;
      }
    }
  });
  if (first.load() == count) return std::nullopt;
  return roster[first.load()];
}

// Writes the roster into file in layout; false when a write fails. A large
// roster's records are formatted on every core.
bool WriteRoster(const Roster& roster, SaveFile& file, const Layout& layout, std::size_t piece) {
  const bool csv = &layout == &kCsvLayout;
  const SheetShape* shape = csv ? roster.shape() : nullptr;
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
  FormatInPieces(
      roster.size(), piece,
      [&](TextBuffer& text, std::size_t from, std::size_t to) {
        if (shape != nullptr) {
          for (std::size_t i = from; i < to; ++i) AppendCsvRecord(text, roster, i);
        } else {
          for (std::size_t i = from; i < to; ++i) layout.record(text, roster[i]);
        }
      },
      [&](std::string_view text, std::size_t students) {
        Checkpoint();
        written = written && write(text);
        ProgressAdd(students);  // the students saved
      });
  return written && file.Commit();
}

FileKind KindOfName(std::string_view name) {
  if (IsXlsxName(name)) return FileKind::Xlsx;
  return IsCsvName(name) ? FileKind::Csv : FileKind::Roster;
}

bool FitsASheet(const Roster& roster) {
  return roster.size() < kMostSheetRows;
}

namespace {

// A file name of its own in the system's temporary folder, removed when
// this goes. Its name is also what the C library's fopen takes, as
// libxlsxwriter opens the files it writes with it (on Windows, in the ANSI
// code page, which the folder's name may not fit).
class TemporaryFile {
 public:
  TemporaryFile() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::optional<std::string> folderName = platform::CLibraryName(folder);
    if (!folderName) return;
    // Without the separator at its end, which Windows' C runtime takes for
    // no folder.
    while (folderName->size() > 3 && (folderName->back() == '/' || folderName->back() == '\\')) {
      folderName->pop_back();
    }
    for (int attempt = 0; attempt < 8 && name_.empty(); ++attempt) {
      // No one can guess the name, nor put a link there first.
      const std::string tail = UnguessableLetters();
      if (tail.empty()) return;
      const std::string name = platform::NameOf(platform::PathOf(*folderName) /
                                                platform::PathOf("stukel-" + tail + ".xlsx"));
      const int descriptor = platform::CreateNewFile(name, platform::Permissions::Private);
      if (descriptor < 0) continue;
      platform::CloseFile(descriptor);
      name_ = name;
    }
    folder_ = std::move(*folderName);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!name_.empty()) platform::RemoveFile(name_);
  }
  // Empty when none could be made.
  const std::string& name() const { return name_; }
  // Its folder's name, which the C library takes too.
  const std::string& folder() const { return folder_; }

 private:
  std::string name_;  // ASCII beyond the folder's: the C library takes it too
  std::string folder_;
};

}  // namespace

bool WriteWorkbook(const Roster& roster, SaveFile& file) {
  TemporaryFile workbook;
  if (workbook.name().empty()) return false;
  {
    std::optional<XlsxWriter> writer = XlsxWriter::Create(workbook.name(), workbook.folder());
    if (!writer) return false;
    std::optional<SessionTexts> texts = SessionTexts::ForSession();
    writer->ConvertToUtf8(texts ? &*texts : nullptr);
    if (!WriteXlsxRoster(*writer, roster)) return false;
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

bool WriteRosterAs(const Roster& roster, SaveFile& file, FileKind kind) {
  switch (kind) {
    case FileKind::Roster:
      return WriteRoster(roster, file, kRosterLayout);
    case FileKind::Csv:
      return WriteRoster(roster, file, kCsvLayout);
    case FileKind::Xlsx:
      return WriteWorkbook(roster, file);
  }
  return false;
}

namespace {

// The names a recovery file of base may take, in the order they are tried.
std::string RecoveryName(const std::string& base, int number, FileKind kind) {
  const char* ending = kind == FileKind::Csv ? ".csv" : kind == FileKind::Xlsx ? ".xlsx" : "";
  return base + ".save" + (number > 0 ? "." + std::to_string(number) : "") + ending;
}

}  // namespace

std::optional<std::string> WriteRecoveryFile(const Roster& roster) {
  SignalsDeferred deferred;
  // A roster file cannot hold values with blanks, nor a CSV file's empty
  // values: then the recovery file is CSV, and its name says so. One from a
  // workbook is a workbook, where a sheet holds it.
  FileKind kind = FileKind::Roster;
  if (IsXlsxName(roster.file()) && FitsASheet(roster)) {
    kind = FileKind::Xlsx;
  } else if (IsCsvName(roster.file()) || IsXlsxName(roster.file()) ||
             FirstUnsavable(roster).has_value()) {
    kind = FileKind::Csv;
  }
  std::vector<std::string> bases;
  if (!roster.file().empty()) bases.push_back(roster.file());
  const std::string& like = roster.file();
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
      // As private as the roster's file: it holds the same students.
      std::optional<SaveFile> file = SaveFile::OpenNew(name, like);
      if (!file) break;
      if (WriteRosterAs(roster, *file, kind)) return name;
      if (errno != EEXIST) break;  // a file of that name came meanwhile: the next number
    }
  }
  return std::nullopt;
}

// The recovery files are looked for among the folder's names: their numbers
// may have gaps. Only the user's own regular files count: anyone may put a
// file or a link in a shared folder.
std::optional<std::string> FindRecoveryFile(const std::string& name, std::size_t* others) {
  const std::filesystem::path path = platform::PathOf(name);
  const std::string base = platform::NameOf(path.filename()) + ".save";
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  // Files written within one tick of the clock have one time: then the
  // higher number is the later (save.10 after save.9), then the name.
  struct Rank {
    std::int64_t modified;
    std::size_t digits;
    std::string number;
    std::string name;
    auto operator<=>(const Rank&) const = default;
  };
  std::optional<Rank> newest;
  std::size_t found = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string whole = platform::NameOf(entry->path().filename());
    std::string_view file = whole;
    if (!file.starts_with(base)) continue;
    file.remove_prefix(base.size());
    if (file.ends_with(".csv")) {
      file.remove_suffix(4);
    } else if (file.ends_with(".xlsx")) {
      file.remove_suffix(5);
    }
    if (!file.empty() && (file.size() < 2 || file[0] != '.' || file[1] == '0' ||
                          file.find_first_not_of("0123456789", 1) != std::string_view::npos)) {
      continue;
    }
    const std::string recovery = platform::NameOf(path.parent_path() / entry->path().filename());
    std::optional<platform::FileState> state = platform::StateOfOwnPlainFile(recovery);
    if (!state) continue;
    ++found;
    const std::string number(file.empty() ? file : file.substr(1));
    Rank rank{state->modified, number.size(), number, recovery};
    if (!newest || rank > *newest) newest = std::move(rank);
  }
  if (others != nullptr) *others = found > 0 ? found - 1 : 0;
  if (!newest) return std::nullopt;
  return std::move(newest->name);
}
