// The user's language as the system knows it beyond the environment's
// locale variables, and the encoding in which the terminal shows text:
// what choosing the language of the program's messages needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The language of the user's own settings, as a locale name ("zh_CN"), for
// when no locale variable names one. POSIX systems keep it in those
// variables alone: empty, the C locale. Windows: the user's display
// language.
std::string UserLanguage();

// A UTF-8 text in the encoding in which the terminal shows text; nothing
// when that encoding cannot hold every character of it. POSIX: the codeset
// of the locale (LC_ALL, LC_CTYPE, LANG), UTF-8 when it names none, as the
// program's own texts are. Windows: the console's output code page (GBK on
// 936, UTF-8 on 65001), the system's ANSI code page where there is no
// console.
std::optional<std::string> TerminalText(std::string_view utf8);

}  // namespace platform
