// Between the program's narrow texts and the wide ones of Windows' own
// calls. File names come in the ANSI code page, as the C runtime's _open
// takes them; texts shown to the user are in the console's code page, as
// the answers typed at the program's prompts.
#pragma once

#include <string>

namespace platform {

// The full path of a file name, wide. (Some implementations of ReplaceFileW
// take no relative names.)
std::wstring FullWidePath(const char* name);

// A wide text in the console's code page (the system's own when there is
// no console).
std::string ConsoleText(const wchar_t* text);

}  // namespace platform
