#include "roster_file.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console.h"
#include "prompts.h"
#include "roster.h"
#include "roster_format.h"
#include "save_file.h"

namespace {

constexpr const char* kNoData = "\n\tThere is no data in the Students Kel.";

// Reads a roster file and puts its students in place of the roster's.
// Returns nothing when the file cannot be opened for reading (the roster
// stays), else the reader's warnings.
std::optional<std::vector<std::string>> LoadRosterFile(const std::string& name) {
  std::optional<LoadedRoster> loaded = ReadRosterFile(name);
  if (!loaded) return std::nullopt;
  STU = std::move(loaded->students);
  return std::move(loaded->warnings);
}

// Asks for a file name behind a prompt already written: ENTER gives
// fallback, otherwise one word is read (a line of blanks is no answer).
std::string AskFileName(const char* fallback) {
  Console& io = console();
  if (io.EnterPressed()) return fallback;
  return io.Word();
}

}  // namespace

bool LoadData() {
  Console& io = console();
  ShowNotice();
  if (STU.empty()) io.out() << kNoData;
  constexpr const char* kPrompt =
      "\n\tPress ENTER to load default file(stu.txt), or input a file name:";
  io.out() << kPrompt;
  io.Discard();
  for (;;) {
    std::string name = AskFileName("stu.txt");
    if (name == "000") return false;
    std::optional<std::vector<std::string>> warnings = LoadRosterFile(name);
    if (!warnings) {
      io.out() << "\n\tFile " << io.Shown(name) << " opened failed.\n" << kPrompt;
      io.Discard();
      continue;
    }
    io.out() << "\n\tFile " << io.Shown(name) << " opened success.\n";
    for (const std::string& warning : *warnings) {
      io.out() << "\n\tWarning: " << io.Shown(warning) << ".\n";
    }
    io.out() << "\n\tThere are " << STU.size() << " students imported.\n";
    return true;
  }
}

bool LoadDefaultData(const std::string& name) {
  std::optional<std::vector<std::string>> warnings = LoadRosterFile(name);
  if (!warnings) return false;
  Console& io = console();
  for (const std::string& warning : *warnings) {
    io.errors() << "Warning: " << io.ShownInErrors(name) << ": " << io.ShownInErrors(warning)
                << ".\n";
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
    io.out() << kNoData;
    return false;
  }
  for (const StudentView& stu : STU) {
    if (HasUnsavableValue(stu)) {
      io.out() << "\n\tStudent No. " << io.Shown(stu.getNo())
               << " has a value with blanks that a roster file cannot hold; nothing was saved.\n";
      return false;
    }
  }
  constexpr const char* kPrompt =
      "\n\tPress ENTER to save data to stu_out.txt, or input a file name:";
  io.out() << kPrompt;
  io.Discard();
  for (;;) {
    std::string name = AskFileName("stu_out.txt");
    if (name == "000") return false;
    std::optional<SaveFile> file = SaveFile::Open(name);
    if (!file) {
      io.out() << "\n\tFile " << io.Shown(name) << " opened failed.\n" << kPrompt;
      io.Discard();
      continue;
    }
    io.out() << "\n\tFile " << io.Shown(name) << " opened success.\n";
    std::string text;
    AppendRosterHeader(text);
    constexpr std::size_t kChunk = 1 << 20;
    bool written = true;
    for (const StudentView& stu : STU) {
      AppendRosterRecord(text, stu);
      if (text.size() >= kChunk) {
        written = written && file->Write(text);
        text.clear();
      }
    }
    written = written && file->Write(text) && file->Commit();
    if (!written) {
      io.out() << "\n\tFile " << io.Shown(name) << " saved failed.\n";
      return false;
    }
    io.out() << "\n\tThere are " << STU.size() << " students saved to file: " << io.Shown(name)
             << ".\n";
    return true;
  }
}
