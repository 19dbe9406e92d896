// The command line, stukel [OPTION]... [ROSTER]: the arguments read into one
// struct, and what they ask for done: the usage, the version, or the program
// on the roster they name. Every problem is reported in one place, here.
#pragma once

#include <span>
#include <string>

#include "app/session.h"

struct CommandLine {
  enum class Action { RunProgram, ShowUsage, ShowVersion };
  Action action = Action::RunProgram;
  // The roster that the start-up load reads.
  std::string roster = "stu.txt";
  // A roster named on the command line must open; the default stu.txt may be
  // missing, and the program then starts with an empty roster.
  bool rosterNamed = false;
};

// Does what the arguments ask for in the session. Returns the exit
// status: the program's, or 2 after a bad command line or a roster that
// cannot be opened (told on standard error, with nothing on standard output).
int RunCommandLine(Session& session, std::span<const std::string> arguments);
