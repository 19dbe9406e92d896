// The command line as the system gives it to the program.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name, from main's argc and argv. On
// Windows they are read from the wide command line and converted to the
// console's code page, the one in which file names typed at the program's
// prompts come (the C runtime's argv is in the system's ANSI code page,
// which need not be the console's).
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace platform
