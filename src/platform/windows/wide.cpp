#include "wide.h"

#include <windows.h>

#include <cwchar>

namespace platform {

std::wstring FullWidePath(const char* name) {
  int size = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), size);
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  full.resize(length);
  return full;
}

std::string ConsoleText(const wchar_t* text) {
  UINT codePage = GetConsoleCP();
  if (codePage == 0) codePage = CP_ACP;  // no console: the system's own code page
  int length = static_cast<int>(std::wcslen(text));
  int size = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(codePage, 0, text, length, narrow.data(), size, nullptr, nullptr);
  }
  return narrow;
}

}  // namespace platform
