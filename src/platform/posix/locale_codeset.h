// The codeset that the locale of character types names, shared by the
// terminal's encoding of the messages and that of the texts to sort.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace platform {

// The codeset that the locale of character types names (LC_ALL, LC_CTYPE,
// LANG, the first set; zh_CN.GBK: GBK); empty when it names none.
inline std::string LocaleCodeset() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    std::string_view name = value;
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return {};
    name.remove_prefix(dot + 1);
    return std::string(name.substr(0, name.find('@')));
  }
  return {};
}

// A codeset's name in small letters without dashes and underscores, as
// names are compared: UTF-8, utf8 and UTF_8 are one.
inline std::string PlainCodeset(std::string_view codeset) {
  std::string plain;
  for (char c : codeset) {
    if (c != '-' && c != '_') plain += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return plain;
}

}  // namespace platform
