// Between the program's narrow texts and the wide ones of Windows' own
// calls. The program's texts, file names among them, are in the console's
// code page: typed answers come in it, and the command line is converted to
// it. (The C runtime's narrow calls and std::filesystem would read a name in
// the ANSI code page, which differs from it after chcp.)
#pragma once

#include <string>

namespace platform {

// A text of the program, file names among them, wide.
std::wstring WideText(const std::string& text);

// The full path of a file name, wide. (Some implementations of ReplaceFileW
// take no relative names.)
std::wstring FullWidePath(const char* name);

// A wide text in the console's code page (the system's own when there is
// no console).
std::string ConsoleText(const wchar_t* text);

}  // namespace platform
