// Runs whole dialogues in-process: the console bound to string streams, the
// roster set beforehand, every byte written collected.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "core/student.h"
#include "files/shared_files.h"
#include "formats/roster_format.h"
#include "terminal/console.h"

struct Outcome {
  std::string output;
  int status = -1;              // set by RunMenu
  std::vector<Student> roster;  // the roster afterwards
  bool unsaved = false;         // whether it has unsaved changes
};

// The menu loop from its first menu until Exit or the end of input, on a
// console with the options given (no terminal unless they say so). In the
// input, the character ^C (\x03) is Ctrl-C: the read that meets it is
// stopped by SIGINT, which needs the program's signal handlers
// (InstallSignalHandlers; see SignalsInstalled).
Outcome RunMenu(const std::vector<Student>& roster, const std::string& input,
                Console::Options options = {});
// One command alone in a session of its own; the input must carry it to its
// end.
Outcome RunCommand(const std::function<void(Session&)>& command, const std::vector<Student>& roster,
                   const std::string& input);

// A session on string streams, for a test that calls a command or a piece
// of one itself: the input given, output and errors kept apart.
struct StreamSession {
  explicit StreamSession(std::string input = {}) : in(std::move(input)) {
    console.BindErrors(errors);
  }
  std::istringstream in;
  std::ostringstream out, errors;
  Console console{in, out};
  Session session{console};
};

// The shared files of the last dialogue that RunMenu or RunCommand ran, kept
// as the program keeps them until it leaves: its lock stays until they are
// let go, or the next dialogue starts.
SharedFiles& LastDialogueFiles();

// A row of a table of whole sessions through the menu loop: the roster, the
// input, and every byte expected back.
struct DialogueCase {
  const char* name;
  std::vector<Student> roster;
  std::string input;
  std::string expected;
};
void PrintTo(const DialogueCase& dialogue, std::ostream* os);

// The sort command of the sort key kSortKeys[i].
std::function<void(Session&)> SortCommand(std::size_t i);

// Installs the program's signal handlers while it lives, and gives the
// signals their default actions back after.
class SignalsInstalled {
 public:
  SignalsInstalled();
  ~SignalsInstalled();
};

// Speaks Chinese, in UTF-8, while it lives; English after, as the tests
// expect of every other dialogue.
class SpeakingChinese {
 public:
  SpeakingChinese();
  ~SpeakingChinese();
  SpeakingChinese(const SpeakingChinese&) = delete;
  SpeakingChinese& operator=(const SpeakingChinese&) = delete;
};

// Texts that most dialogues show (no colours: the output is no terminal).
inline const std::string kMenu =
    "\n"
    "\t========================I LOVE C++========================\n"
    "\n"
    "\t**********************Students Kel************************\n"
    "\t$                                                        $\n"
    "\t$    1. Load Data            2. Show All Students        $\n"
    "\t$                                                        $\n"
    "\t$    3. Search Student       4. Add Student              $\n"
    "\t$                                                        $\n"
    "\t$    5. Modify Student       6. Delete Student           $\n"
    "\t$                                                        $\n"
    "\t$    7. Sort by StuNo        8. Sort by Name             $\n"
    "\t$                                                        $\n"
    "\t$    9. Sort by Gender       10.Sort by Phone            $\n"
    "\t$                                                        $\n"
    "\t$    11.Sort by WeChat       12.Sort by Dormitory        $\n"
    "\t$                                                        $\n"
    "\t$    13.Sort by Score        14.Statistics Data          $\n"
    "\t$                                                        $\n"
    "\t$    15.Clear Data           16.Save Data To File        $\n"
    "\t$                                                        $\n"
    "\t$    17.Show Selected Data   18.Exit                     $\n"
    "\t$                                                        $\n"
    "\t******************Keep your roster safe*******************\n"
    "\n\tPlease choose:";
inline const std::string kPause = "\n\tPRESS ANY KEY TO RETURN TO THE MENU.\n\n";
inline const std::string kNotice = "\n\tNOTICE: Input 000 to Return to the Menu.\n";
inline const std::string kTitle =
    "StuNo.    Name          Gender\t  Phone\t     WeChat\tDormitory  Score\n";

inline const std::string kLoadPrompt =
    "\n\tPress ENTER to load default file(stu.txt), or input a file name:";
inline const std::string kSavePrompt =
    "\n\tPress ENTER to save data to stu_out.txt, or input a file name:";
inline const std::string kNoData = "\n\tThere is no data in the Students Kel.";

// What a load of count students says at its end, and before that what it
// says of the file name.
inline std::string Imported(std::size_t count) {
  return "\n\tThere are " + std::to_string(count) + " students imported.\n";
}
inline std::string Loaded(const std::string& name, std::size_t count) {
  return "\n\tFile " + name + " opened success.\n" + Imported(count);
}
// What a save of count students to name says.
inline std::string Saved(std::size_t count, const std::string& name) {
  return "\n\tFile " + name + " opened success.\n\n\tThere are " + std::to_string(count) +
         " students saved to file: " + name + ".\n";
}

// The bytes of a roster file of the students (a vector or a roster).
template <typename Students>
std::string RosterFileBytes(const Students& students) {
  std::string bytes;
  AppendRosterHeader(bytes);
  for (const auto& stu : students) AppendRosterRecord(bytes, stu);
  return bytes;
}

// The names in the working folder, sorted.
inline std::vector<std::string> FolderEntries() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The exit banner, its stars written as star.
std::string Bear(std::string_view star);

// The listing row of stu, as the record writes it.
std::string Row(const Student& stu);

// A folder of its own for a test that reads or writes files; the working
// directory while it lives.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

void WriteFile(const std::string& name, const std::string& bytes);
std::string ReadFile(const std::string& name);

#ifndef _WIN32
// Makes the session's texts GBK while it lives, as a terminal in the locale
// zh_CN.GBK does.
class GbkSession {
 public:
  GbkSession() {
    if (const char* all = std::getenv("LC_ALL")) before_ = all;
    ::setenv("LC_ALL", "zh_CN.GBK", 1);
  }
  ~GbkSession() {
    if (before_) {
      ::setenv("LC_ALL", before_->c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
  }

 private:
  std::optional<std::string> before_;
};
#endif
