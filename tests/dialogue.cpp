/*
 * Drives the program's menu loop or a single command in-process and hands back what it wrote and
 * the roster it left. Both entry points go through Run, which feeds scripted keys to a console
 * over string streams, lets the body work on a fresh session, then copies the results out before
 * that session dies. The session's shared files outlive it in one static object, which the next
 * dialogue resets. The rest are scoped helpers that change process-wide state (signal handlers,
 * language, working directory) and put it back in their destructors, so they must not overlap
 * carelessly between tests.
 */
#include "dialogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/menu.h"
#include "commands/sort.h"
#include "core/interrupt.h"
#include "core/messages.h"
#include "core/roster.h"
#include "core/sort_keys.h"
#include "core/text.h"
#include "files/shared_files.h"
#include "terminal/console.h"

namespace fs = std::filesystem;

namespace {

// Typed input, where ^C is Ctrl-C: it raises SIGINT and ends the read that
// meets it, as the system ends a read when the signal comes.
class Keyboard : public std::streambuf {
 public:
  explicit Keyboard(std::string keys) : keys_(std::move(keys)) {}

 protected:
  // Hands out the keys in chunks that stop before each ^C. For the keys 2, newline, ^C, 1, 8,
  // newline, the first call gives the first two, the second raises SIGINT and reports the end, and
  // the third gives the last three.
  int_type underflow() override {
    if (next_ == keys_.size()) return traits_type::eof();
    if (keys_[next_] == '\x03') {
      // Stepping past ^C before raising lets a later read, once the stream's state is cleared, go
      // on with the keys behind it.
      ++next_;
      std::raise(SIGINT);
      return traits_type::eof();
    }
    // Without another ^C, find gives npos, the largest size, so min picks the end of the keys.
    const std::size_t end = std::min(keys_.find('\x03', next_), keys_.size());
    setg(keys_.data() + next_, keys_.data() + next_, keys_.data() + end);
    next_ = end;
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string keys_;
  std::size_t next_ = 0;
};

// Runs body with the console bound to the input and the roster set; collects
// what it wrote and the roster it left.
template <typename Body>
Outcome Run(const std::vector<Student>& roster, const std::string& input, Console::Options options,
            Body body) {
  Keyboard keyboard(input);
  std::istream in(&keyboard);
  std::ostringstream out;
  Console console(in, out, options);
  // Lets go of the previous dialogue's files, and any lock they hold, before the new session
  // starts.
  LastDialogueFiles() = SharedFiles();
  Session session(console);
  session.roster = Roster(roster);
  Outcome outcome;
  body(session, outcome);
  outcome.output = out.str();
  outcome.roster = session.roster.ToStudents();
  outcome.unsaved = session.roster.unsavedChanges();
  // Comes after the body, since the session is destroyed on return and would take its files with
  // it.
  LastDialogueFiles() = std::move(session.files);
  return outcome;
}

}  // namespace

SharedFiles& LastDialogueFiles() {
  static SharedFiles files;
  return files;
}

Outcome RunMenu(const std::vector<Student>& roster, const std::string& input,
                Console::Options options) {
  return Run(roster, input, options,
             [](Session& session, Outcome& outcome) { outcome.status = MenuLoop(session); });
}

Outcome RunCommand(const std::function<void(Session&)>& command, const std::vector<Student>& roster,
                   const std::string& input) {
  return Run(roster, input, Console::Options{}, [&command](Session& session, Outcome&) {
    try {
      command(session);
    } catch (const InputEnded&) {
      // Records a failure without throwing, so Run still collects the output up to that point.
      ADD_FAILURE() << "the input ended before the command did";
    }
  });
}

void PrintTo(const DialogueCase& dialogue, std::ostream* os) {
  *os << dialogue.name;
}

std::function<void(Session&)> SortCommand(std::size_t i) {
  return [i](Session& session) { SortBy(session, kSortKeys[i]); };
}

SignalsInstalled::SignalsInstalled() {
  InstallSignalHandlers();
}

SignalsInstalled::~SignalsInstalled() {
  // The comma sits inside the condition because SIGHUP is not defined on every platform.
  for (int signal : {SIGINT, SIGTERM
#ifdef SIGHUP
                     ,
                     SIGHUP
#endif
       }) {
    std::signal(signal, SIG_DFL);
  }
}

SpeakingChinese::SpeakingChinese() {
  // The converter returns the UTF-8 text unchanged, so output can be compared with UTF-8 literals.
  Speak(Language::Chinese,
        [](std::string_view utf8) -> std::optional<std::string> { return std::string(utf8); });
}

SpeakingChinese::~SpeakingChinese() {
  Speak(Language::English, nullptr);
}

std::string Bear(std::string_view star) {
  const std::string stars = std::string(star) + " " + std::string(star) + " " + std::string(star);
  return "\n\n"
         "\t                   .--.         .--.          \n"
         "\t                  ( () )-.___.-( () )         \n"
         "\t                   '--'/ o   o \\'--'          \n"
         "\t                      (    Y    )             \n"
         "\t                      _\\  '-'  /_             \n"
         "\t                    .'           '.           \n"
         "\t                   /  .---------.  \\          \n"
         "\t                  (   |  " +
         stars +
         "  |   )         \n"
         "\t                   \\  |I LOVE U!|  /          \n"
         "\t                    | '---------' |           \n"
         "\t                   (   )       (   )          \n"
         "\t                  (_____)     (_____)         \n"
         "\n\n";
}

std::string Row(const Student& stu) {
  std::string row;
  AppendListingRow(row, stu);
  return row;
}

namespace {

// Removes a folder and everything in it, read-only files too (Windows will
// not remove a read-only file).
void RemoveTree(const fs::path& path) {
  std::error_code ignored;
  // On an error, such as a missing folder, the iterator equals end and the loop is skipped.
  fs::recursive_directory_iterator entry(path, ignored), end;
  for (; entry != end; entry.increment(ignored)) {
    fs::permissions(entry->path(), fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::add, ignored);
  }
  fs::remove_all(path, ignored);
}

}  // namespace

ScratchFolder::ScratchFolder() : previous_(fs::current_path().string()) {
  static int made = 0;
  // current_test_info() is null outside a running test, so a ScratchFolder must be made inside
  // one.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : name) {
    // Parameterised tests have a slash in their names, which would otherwise nest folders:
    // AfterTheSession/Adding becomes AfterTheSession_Adding.
    if (c == '/') c = '_';
  }
  fs::path path = fs::temp_directory_path() / ("stukel-test-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(made++) + "-" + name);
  RemoveTree(path);  // left by an earlier run whose process had this id
  fs::create_directories(path);
  path_ = path.string();
  fs::current_path(path);
}

ScratchFolder::~ScratchFolder() {
  // Leaves the folder first, as Windows will not remove a process's working directory.
  fs::current_path(previous_);
  RemoveTree(path_);
}

void WriteFile(const std::string& name, const std::string& bytes) {
  // The temporary stream is flushed and closed at the end of this statement, so the bytes can be
  // read back at once.
  std::ofstream(name, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::ostringstream bytes;
  // A missing file inserts nothing, so it gives the same empty string as an empty file.
  bytes << file.rdbuf();
  return bytes.str();
}
