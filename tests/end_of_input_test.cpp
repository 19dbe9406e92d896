// The end of input at every prompt: long scripted sessions that visit every
// command and every kind of prompt are cut after each of their lines (and
// once inside a line) and run by the real program in a folder of its own.
// Every cut run must end at once with status 0, leave stu.txt as it was
// unless the script had saved over it, and create no file but the ones the
// script had saved; those read back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "formats/roster_format.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

struct Answer {
  const char* text;
  const char* saves = nullptr;  // the file this answer saves, if it does
};

struct Script {
  const char* name;
  std::vector<Answer> lines;
  std::size_t midLine;  // the line that is also cut in its middle
  // Texts of the whole run that show that it reached what it means to.
  std::vector<const char*> reaches;
};

const Script kScripts[] = {
    {"LoadSearchAddListSaveColumns",
     {{"1"},      {""},    {""},   {"3"},      {"alice"},
      {"zzz"},    {"000"}, {""},   {"4"},      {"S100"},
      {"Zed"},    {"x"},   {"m"},  {"139000"}, {"wx_zed"},
      {"D9-901"}, {"abc"}, {"-5"}, {"77.5"},   {"000"},
      {""},       {"2"},   {""},   {"16"},     {"out.txt", "out.txt"},
      {""},       {"17"},  {""},   {"x"},      {""},
      {""},       {"no"},  {""},   {""},       {""},
      {""},       {"18"}},
     4,
     {"There are 12 students imported", "There are 1 students with \"alice\"",
      "There is no student with \"zzz\"", "Invalid. Please input 'M' or 'F'",
      "Invalid. Please input a positive number", "A student has been added",
      "There are 13 students saved to file: out.txt", "Show or Hide the Score", "Thank you!"}},
    {"ModifyDeleteSaveOverTheRoster",
     {{"abc"},   {"99"},     {""},
      {"5"},     {"nobody"}, {"bob"},
      {"S999"},  {"S002"},   {"S020"},
      {"Bobby"}, {"q"},      {"f"},
      {""},      {"wx_b"},   {""},
      {"-1"},    {"88"},     {"alice"},
      {""},      {""},       {""},
      {""},      {""},       {""},
      {""},      {""},       {"000"},
      {""},      {"6"},      {"nobody"},
      {"carol"}, {"S998"},   {"S004"},
      {"david"}, {""},       {"000"},
      {""},      {"16"},     {"stu.txt", "stu.txt"},
      {""},      {"16"},     {"", "stu_out.txt"},
      {""},      {"16"},     {"000"},
      {""}},
     5,
     {"Invalid. Please choose again:", "There is no student with StudentNo.: S999",
      "The student with StudentNo.: S020 has been changed", "There are 0 students changed",
      "There is no student with StudentNo.: S998",
      "There are 1 students deleted with StudentNo.: S004", "There are 1 students deleted.",
      "There are 10 students saved to file: stu.txt",
      "There are 10 students saved to file: stu_out.txt"}},
    {"SortStatisticsClearReload",
     {{"7"},   {""},  {""},  {"8"},           {"x"},       {""},   {"9"},  {""},  {""},
      {"10"},  {"x"}, {""},  {"11"},          {""},        {""},   {"12"}, {"x"}, {""},
      {"13"},  {""},  {""},  {"14"},          {""},        {"15"}, {""},   {"3"}, {"000"},
      {"000"}, {""},  {"1"}, {"missing.txt"}, {"stu.txt"}, {""},   {"17"}, {"x"}, {"x"},
      {"x"},   {"x"}, {"x"}, {"x"},           {"x"},       {""},   {"8"}},
     30,
     {"To sort the students by their Scores", "AvgScore: 81.3958",
      "All the 12 data has bee cleared", "File missing.txt opened failed",
      "There are 12 students imported"}},
};

struct Cut {
  const Script* script;
  std::size_t lines;       // whole lines kept
  std::size_t extraBytes;  // bytes of the next line kept as well
};

std::string Input(const Cut& cut) {
  std::string input;
  for (std::size_t i = 0; i < cut.lines; ++i)
    input += std::string(cut.script->lines[i].text) + "\n";
  if (cut.extraBytes > 0) input.append(cut.script->lines[cut.lines].text, cut.extraBytes);
  return input;
}

// Runs one cut in a folder of its own; returns what went wrong, if anything,
// and the output.
std::string RunCut(const Cut& cut, const fs::path& folder, std::string* output) {
  const std::string example = Slurp(STUKEL_EXAMPLE);
  fs::remove_all(folder);
  fs::create_directories(folder / "work");
  fs::copy_file(STUKEL_EXAMPLE, folder / "work" / "stu.txt");
  std::ofstream(folder / "in", std::ios::binary) << Input(cut);
  pid_t child = Spawn(STUKEL_BINARY, (folder / "work").string(), (folder / "in").string(),
                      (folder / "out").string());
  std::optional<int> status = WaitFor(child, std::chrono::seconds(20));
  *output = Slurp((folder / "out").string());
  if (!status) return "did not end";
  if (*status != 0) return "ended with status " + std::to_string(*status);

  std::set<std::string> saved;
  for (std::size_t i = 0; i < cut.lines; ++i) {
    if (cut.script->lines[i].saves != nullptr) saved.insert(cut.script->lines[i].saves);
  }
  std::string problems;
  std::set<std::string> present;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder / "work")) {
    std::string name = entry.path().filename().string();
    std::string bytes = Slurp(entry.path().string());
    present.insert(name);
    if (saved.count(name) == 0) {
      if (name != "stu.txt") problems += name + " appeared; ";
      if (name == "stu.txt" && bytes != example) problems += "stu.txt changed; ";
      continue;
    }
    // The scripts save over stu.txt only a roster they changed, so that
    // the check above means something.
    if (name == "stu.txt" && bytes == example) problems += "stu.txt saved unchanged; ";
    std::vector<std::string> warnings;
    if (ReadRoster(bytes, &warnings).empty() || !warnings.empty()) {
      problems += name + " does not read back; ";
    }
  }
  if (present.count("stu.txt") == 0) problems += "stu.txt is gone; ";
  for (const std::string& name : saved) {
    if (present.count(name) == 0) problems += name + " was not saved; ";
  }
  return problems;
}

TEST(EndOfInputTest, EveryCutEndsAtOnceAndKeepsTheFiles) {
  std::vector<Cut> cuts;
  for (const Script& script : kScripts) {
    for (std::size_t lines = 0; lines <= script.lines.size(); ++lines)
      cuts.push_back({&script, lines, 0});
    std::size_t middle = std::strlen(script.lines[script.midLine].text) / 2;
    ASSERT_GT(middle, 0u) << script.name;
    cuts.push_back({&script, script.midLine, middle});
  }

  const fs::path base = fs::temp_directory_path() / ("stukel-eoi-" + std::to_string(::getpid()));
  std::vector<std::string> failures(cuts.size()), outputs(cuts.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < cuts.size(); i = next++) {
      failures[i] = RunCut(cuts[i], base / std::to_string(i), &outputs[i]);
    }
  };
  std::vector<std::thread> workers;
  unsigned count = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < count; ++i) workers.emplace_back(work);
  for (std::thread& worker : workers) worker.join();
  fs::remove_all(base);

  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const Cut& cut = cuts[i];
    EXPECT_EQ(failures[i], "") << cut.script->name << " cut after " << cut.lines << " lines and "
                               << cut.extraBytes << " bytes";
    bool whole = cut.lines == cut.script->lines.size();
    if (!whole) {
      EXPECT_TRUE(outputs[i].ends_with("\n")) << cut.script->name << " cut at " << cut.lines;
      continue;
    }
    for (const char* text : cut.script->reaches) {
      EXPECT_NE(outputs[i].find(text), std::string::npos) << cut.script->name << ": " << text;
    }
  }
}

}  // namespace
