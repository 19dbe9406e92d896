#include "files/roster_files.h"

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
#include "core/two_threads.h"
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
// roster's records are formatted on both cores.
bool WriteRoster(const Roster& roster, SaveFile& file, const Layout& layout, std::size_t piece) {
  std::string header;
  layout.header(header);
  bool written = file.Write(header);
  FormatInPieces(
      roster.size(), piece,
      [&](std::string& text, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) layout.record(text, roster[i]);
        ProgressAdd(to - from);
      },
      [&](const std::string& text) {
        Checkpoint();
        written = written && file.Write(text);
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
    if (file.ends_with(".csv")) file.remove_suffix(4);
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
