#include "wide.h"

#include <windows.h>

#include <cwchar>

namespace platform {

namespace {

// The code page of the program's texts: the console's, or the system's own
// when there is no console.
UINT TextCodePage() {
  UINT codePage = GetConsoleCP();
  return codePage != 0 ? codePage : CP_ACP;
}

}  // namespace

std::wstring WideText(const std::string& text) {
  const int length = static_cast<int>(text.size());
  int size = MultiByteToWideChar(TextCodePage(), 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(TextCodePage(), 0, text.data(), length, wide.data(), size);
  return wide;
}

std::wstring FullWidePath(const char* name) {
  std::wstring wide = WideText(name);
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  full.resize(length);
  return full;
}

std::string ConsoleText(const wchar_t* text) {
  int length = static_cast<int>(std::wcslen(text));
  int size = WideCharToMultiByte(TextCodePage(), 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(TextCodePage(), 0, text, length, narrow.data(), size, nullptr, nullptr);
  }
  return narrow;
}

}  // namespace platform
