#include "files/roster_files.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/interrupt.h"
#include "core/progress.h"
#include "core/work_pool.h"
#include "platform/file_state.h"
#include "platform/files.h"

// The first student with a value that a roster file cannot hold, or nothing.
std::optional<StudentView> FirstUnsavable(const Roster& roster) {
  for (const StudentView& stu : roster) {
    if (HasUnsavableValue(stu)) return stu;
  }
  return std::nullopt;
}

// Writes the roster into file in layout; false when a write fails. A large
// roster's records are formatted on every core.
bool WriteRoster(const Roster& roster, SaveFile& file, const Layout& layout, std::size_t piece) {
  std::string header;
  layout.header(header);
  bool written = file.Write(header);
  FormatInPieces(
      roster.size(), piece,
      [&](std::string& text, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) layout.record(text, roster[i]);
      },
      [&](const std::string& text, std::size_t students) {
        Checkpoint();
        written = written && file.Write(text);
        ProgressAdd(students);  // the students saved
      });
  return written && file.Commit();
}

namespace {

// The names a recovery file of base may take, in the order they are tried.
std::string RecoveryName(const std::string& base, int number, bool csv) {
  return base + ".save" + (number > 0 ? "." + std::to_string(number) : "") + (csv ? ".csv" : "");
}

}  // namespace

std::optional<std::string> WriteRecoveryFile(const Roster& roster) {
  SignalsDeferred deferred;
  // A roster file cannot hold values with blanks, nor a CSV file's empty
  // values: then the recovery file is CSV, and its name says so.
  const bool csv = IsCsvName(roster.file()) || FirstUnsavable(roster).has_value();
  const Layout& layout = csv ? kCsvLayout : kRosterLayout;
  std::vector<std::string> bases;
  if (!roster.file().empty()) bases.push_back(roster.file());
  const std::string& like = roster.file();
  bases.emplace_back("stukel");  // no file, or its folder takes no new one
  constexpr int kNames = 1000;
  for (const std::string& base : bases) {
    for (int number = 0; number < kNames; ++number) {
      const std::string name = RecoveryName(base, number, csv);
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
      if (WriteRoster(roster, *file, layout)) return name;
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
  std::optional<std::string> newest;
  std::int64_t newestTime = 0;
  std::size_t found = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string whole = platform::NameOf(entry->path().filename());
    std::string_view file = whole;
    if (!file.starts_with(base)) continue;
    file.remove_prefix(base.size());
    if (file.ends_with(".csv")) file.remove_suffix(4);
    if (!file.empty() && (file.size() < 2 || file[0] != '.' || file[1] == '0' ||
                          file.find_first_not_of("0123456789", 1) != std::string_view::npos)) {
      continue;
    }
    const std::string recovery = platform::NameOf(path.parent_path() / entry->path().filename());
    std::optional<platform::FileState> state = platform::StateOfOwnPlainFile(recovery);
    if (!state) continue;
    ++found;
    if (!newest || state->modified > newestTime ||
        (state->modified == newestTime && recovery > *newest)) {
      newest = recovery;
      newestTime = state->modified;
    }
  }
  if (others != nullptr) *others = found > 0 ? found - 1 : 0;
  return newest;
}
