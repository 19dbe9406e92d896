// Between the program's narrow texts and the wide ones of Windows' own
// calls. The program's texts, file names among them, are in the console's
// code page: typed answers come in it, and the command line is converted to
// it. (The C runtime's narrow calls and std::filesystem would read a name in
// the ANSI code page, which differs from it after chcp.) And what a failed
// CreateFileW tells, in the C library's words.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform {

// The full path of a file name (in the console's code page), wide. (Some implementations of
// ReplaceFileW take no relative names.)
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
