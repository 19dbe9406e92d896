/*
 * Converts text through two helpers, Narrow and Widen, which each call the system twice: once for
 * the size, once to fill a string of that size. The text functions differ in the code page they
 * pass; the console's is asked for at each call, so a change by chcp takes effect at the next. A
 * failed conversion gives an empty string, as empty input does.
 */
#include "wide.h"

#include <windows.h>

#include <cerrno>
#include <cwchar>

namespace platform {

namespace {

// The console's code page; the system's own when there is no console.
UINT ConsoleCodePage() {
  UINT codePage = GetConsoleCP();
  return codePage != 0 ? codePage : CP_ACP;
}

std::string Narrow(UINT codePage, const wchar_t* text, std::size_t length) {
  const int wideLength = static_cast<int>(length);
  // The length is passed explicitly, so the size counts no terminating null.
  int size = WideCharToMultiByte(codePage, 0, text, wideLength, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(codePage, 0, text, wideLength, narrow.data(), size, nullptr, nullptr);
  }
  return narrow;
}

std::wstring Widen(UINT codePage, std::string_view text) {
  const int length = static_cast<int>(text.size());
  int size = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), size);
  return wide;
}

}  // namespace

std::string ConsoleText(const wchar_t* text) {
  return Narrow(ConsoleCodePage(), text, std::wcslen(text));
}

std::string ConsoleText(const std::wstring& text) {
  return Narrow(ConsoleCodePage(), text.data(), text.size());
}

std::wstring WideConsoleText(std::string_view text) {
  return Widen(ConsoleCodePage(), text);
}

std::wstring FullWidePath(const char* name) {
  std::wstring wide = WideConsoleText(name);
  // Without a buffer the call counts the terminating null, with one it does not: for C:\a, 5 and
  // then 4, so the resize drops the null.
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  full.resize(length);
  return full;
}

std::wstring WideUtf8(std::string_view text) {
  return Widen(CP_UTF8, text);
}

std::string Utf8(const std::wstring& text) {
  return Narrow(CP_UTF8, text.data(), text.size());
}

int ErrnoOfOpen(DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return ENOENT;
  // A file that another process holds open without sharing counts as not permitted, not as
  // missing.
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) return EACCES;
  return EIO;
}

}  // namespace platform
