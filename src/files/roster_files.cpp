#include "files/roster_files.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/progress.h"
#include "core/work_pool.h"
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
      std::optional<SaveFile> file = SaveFile::OpenNew(name);
      if (!file) break;
      if (WriteRoster(roster, *file, layout)) return name;
      if (errno != EEXIST) break;  // a file of that name came meanwhile: the next number
    }
  }
  return std::nullopt;
}

std::optional<std::string> FindRecoveryFile(const std::string& name) {
  for (bool csv : {false, true}) {
    const std::string recovery = RecoveryName(name, 0, csv);
    std::error_code error;
    if (std::filesystem::exists(
            std::filesystem::symlink_status(platform::PathOf(recovery), error))) {
      return recovery;
    }
  }
  return std::nullopt;
}
