// Between the program's narrow texts and the wide ones of Windows' own
// calls. File names come in the ANSI code page, as the C runtime's _open
// takes them; texts shown to the user are in the console's code page, as
// the answers typed at the program's prompts. And what a failed CreateFileW
// tells, in the C library's words.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform {

// The full path of a file name, wide. (Some implementations of ReplaceFileW
// take no relative names.)
std::wstring FullWidePath(const char* name);

// A wide text in the console's code page (the system's own when there is
// no console).
std::string ConsoleText(const wchar_t* text);
std::string ConsoleText(const std::wstring& text);
// A text in the console's code page, wide.
std::wstring WideConsoleText(std::string_view text);

// A text in UTF-8, wide, and a wide text in UTF-8.
std::wstring WideUtf8(std::string_view text);
std::string Utf8(const std::wstring& text);

// The errno of a failed open, from GetLastError's code: ENOENT when there is
// no such file, EACCES when it may not be opened, otherwise EIO.
int ErrnoOfOpen(DWORD error);

}  // namespace platform
