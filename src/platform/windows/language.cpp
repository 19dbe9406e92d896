// The user's language and the console's encoding on Windows: the user's
// display language, and the console's output code page.
#include "platform/language.h"

#include <windows.h>

namespace platform {

std::string UserLanguage() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  const LCID language = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  const int length = LCIDToLocaleName(language, name, LOCALE_NAME_MAX_LENGTH, 0);
  std::string locale;
  // Locale names are ASCII: zh-CN becomes zh_CN.
  for (int i = 0; i + 1 < length; ++i) {
    locale += name[i] == L'-' ? '_' : static_cast<char>(name[i]);
  }
  return locale;
}

std::optional<std::string> TerminalText(std::string_view utf8) {
  UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) codePage = GetACP();  // no console
  if (codePage == CP_UTF8) return std::string(utf8);
  const int size = static_cast<int>(utf8.size());
  const int wideSize = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), wideSize);
  const int narrowSize =
      WideCharToMultiByte(codePage, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(narrowSize), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), wideSize, narrow.data(), narrowSize, nullptr,
                      nullptr);
  // A character that the code page lacks comes back as another one (a
  // question mark, a look-alike): the text must come back whole.
  const int backSize = MultiByteToWideChar(codePage, 0, narrow.data(), narrowSize, nullptr, 0);
  std::wstring back(static_cast<std::size_t>(backSize), L'\0');
  MultiByteToWideChar(codePage, 0, narrow.data(), narrowSize, back.data(), backSize);
  if (back != wide) return std::nullopt;
  return narrow;
}

}  // namespace platform
