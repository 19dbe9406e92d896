#include "app/command_line.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>
#include <variant>

#include "app/menu.h"
#include "commands/load_save.h"
#include "core/messages.h"
#include "platform/files.h"
#include "terminal/console.h"

namespace {

// TRANSLATORS: every line 80 columns at most (a Chinese character takes
// two).
constexpr const char* kUsage = MessageId(
    R"(Usage: stukel [OPTION]... [ROSTER]
Keep a roster of students: load it from a text file, list it, search it, add,
modify and delete students, sort them, show statistics, and save the roster,
through a numbered menu on standard input and output.

At start-up the program loads ROSTER, or without it stu.txt in the working
directory when that file exists. Nothing is saved until menu 16, Save Data To
File, is chosen. Load and Save read and write a file whose name ends in .csv
as CSV (a header row, then a row per student), any other as a roster file.
Ctrl-C stops the command at work; when the terminal hangs up or its input
ends, unsaved changes go to a recovery file, ROSTER.save. At a terminal,
Exit, Load and Clear Data ask before unsaved changes are lost, and Delete
before it removes several students at once. A save over a file that a load
read only in part asks first, and a failed save tells why on standard error.

Options:
  -h, --help     show this help and exit
  -V, --version  show the version and exit
  --             end the options: what follows is the ROSTER, even when it
                 begins with '-'

Files:
  stu.txt        loaded at start-up when no ROSTER is given; Load's default
  stu_out.txt    Save's default
  NAME.save      unsaved changes, written at a hang-up, a termination or the
                 end of a terminal's input
  .~lock.NAME#   beside a loaded roster: who has it open, for other sessions
                 and spreadsheets; a save over a roster changed since it was
                 loaded or saved asks first

Environment:
  NO_COLOR       when set and not empty: no colours, even on a terminal

Exit status:
  0  after Exit (menu 18) or at the end of input
  1  at the end of a terminal's input, unsaved changes that no recovery file
     could take
  2  a bad command line, a ROSTER that cannot be opened, or a CSV ROSTER
     without one of the columns
  130, 129, 143  ended by Ctrl-C at the menu, a hang-up or a termination
)");

// Told after the version, as the GNU tools tell theirs.
constexpr const char* kLicence = MessageId(
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n");

constexpr int kStatusProblem = 2;

// What stops the program before it starts, told after "stukel: ".
struct Problem {
  enum class Hint { None, TryHelp };
  std::string message;
  Hint hint = Hint::TryHelp;
};

struct LongOption {
  std::string_view name;
  CommandLine::Action action;
};
constexpr LongOption kLongOptions[] = {{"help", CommandLine::Action::ShowUsage},
                                       {"version", CommandLine::Action::ShowVersion}};

// The long option that name is or begins: the tools users know take any
// prefix that fits one option alone (--vers).
const LongOption* FindLongOption(std::string_view name) {
  const LongOption* found = nullptr;
  for (const LongOption& option : kLongOptions) {
    if (option.name == name) return &option;
    if (!name.empty() && option.name.starts_with(name)) {
      if (found != nullptr) return nullptr;  // ambiguous
      found = &option;
    }
  }
  return found;
}

// Reads the arguments. Options may stand before or after the roster until
// "--"; the first of help and version to come is done and the arguments
// after it are not looked at.
std::variant<CommandLine, Problem> ReadCommandLine(std::span<const std::string> arguments) {
  CommandLine line;
  bool optionsEnded = false;
  const std::string* extra = nullptr;  // the first argument after the roster
  for (const std::string& argument : arguments) {
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      if (!line.rosterNamed) {
        line.roster = argument;
        line.rosterNamed = true;
      } else if (extra == nullptr) {
        extra = &argument;
      }
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument.starts_with("--")) {
      std::string_view name = std::string_view(argument).substr(2);
      std::size_t equals = name.find('=');
      const LongOption* option = FindLongOption(name.substr(0, equals));
      if (option == nullptr) return Problem{Format(Translated("unknown option '%1'"), argument)};
      if (equals != std::string_view::npos) {
        return Problem{Format(Translated("option '--%1' takes no value"), option->name)};
      }
      line.action = option->action;
      return line;
    } else {
      // Short options may be grouped (-hV), but help and version end the
      // reading, so the first letter decides.
      char letter = argument[1];
      if (letter != 'h' && letter != 'V') {
        return Problem{Format(Translated("unknown option '%1'"), std::string{'-', letter})};
      }
      line.action =
          letter == 'h' ? CommandLine::Action::ShowUsage : CommandLine::Action::ShowVersion;
      return line;
    }
  }
  if (extra != nullptr) {
    return Problem{
        Format(Translated("extra argument '%1': only one roster can be loaded"), *extra)};
  }
  return line;
}

// Why the start-up load cannot open the roster, in the system's words;
// nothing when it can. A folder opens but holds no roster. Only a regular
// file is opened to find out: a pipe or a device opened here could wait for
// a writer, or lose what it holds when closed before the load reads it.
std::optional<std::string> WhyRosterCannotOpen(const std::string& name) {
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(platform::PathOf(name), error);
  if (error) return ErrorText(error);
  if (std::filesystem::is_directory(status)) {
    return ErrorText(std::make_error_code(std::errc::is_a_directory));
  }
  if (!std::filesystem::is_regular_file(status)) return std::nullopt;
  const int descriptor = platform::OpenToRead(name);
  if (descriptor < 0) return ErrorText(std::error_code(errno, std::generic_category()));
  platform::CloseFile(descriptor);
  return std::nullopt;
}

// Tells the problem on standard error; returns the exit status for it.
int Report(Session& session, const Problem& problem) {
  std::ostream& errors = session.console.errors();
  errors << "stukel: " << problem.message << '\n';
  if (problem.hint == Problem::Hint::TryHelp) errors << Translated("Try 'stukel --help'.\n");
  return kStatusProblem;
}

}  // namespace

int RunCommandLine(Session& session, std::span<const std::string> arguments) {
  std::variant<CommandLine, Problem> read = ReadCommandLine(arguments);
  if (const Problem* problem = std::get_if<Problem>(&read)) return Report(session, *problem);
  const CommandLine& line = std::get<CommandLine>(read);
  switch (line.action) {
    case CommandLine::Action::ShowUsage:
      session.console.out() << Translated(kUsage);
      return 0;
    case CommandLine::Action::ShowVersion:
      session.console.out() << "stukel " STUKEL_VERSION "\n" << Translated(kLicence);
      return 0;
    case CommandLine::Action::RunProgram:
      break;
  }
  if (line.rosterNamed) {
    if (std::optional<std::string> reason = WhyRosterCannotOpen(line.roster)) {
      return Report(session, {Format(Translated("cannot open %1: %2"), line.roster, *reason),
                              Problem::Hint::None});
    }
    if (std::optional<std::string> column = MissingColumn(line.roster)) {
      return Report(session, {Format(Translated("cannot load %1: it has no column %2"), line.roster,
                                     Translated(column->c_str())),
                              Problem::Hint::None});
    }
  }
  return RunProgram(session, line.roster);
}
