// The user's language as the system knows it beyond the environment's
// locale variables, and the encoding in which the terminal shows text:
// what choosing the language of the program's messages needs.
#pragma once

#include <memory>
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

// Converts texts between UTF-8 and the encoding of the session's own texts
// (POSIX: the encoding in which the terminal shows text, as TerminalText
// says; Windows: GBK where the console's code page is 936, as
// TerminalEncoding says, and UTF-8 otherwise),
// with the system's converters: iconv on POSIX systems,
// MultiByteToWideChar and WideCharToMultiByte on Windows. For the files that
// hold UTF-8 whatever the session (workbooks, CSV files with a byte order
// mark). A GBK session's texts are converted as GB 18030, which holds every
// character: those that GBK lacks take its four-byte form.
class SessionCodec {
 public:
  // Nothing when the session's texts are UTF-8, or the system cannot
  // convert its encoding.
  static std::optional<SessionCodec> Open();
  SessionCodec(SessionCodec&&) noexcept;
  SessionCodec& operator=(SessionCodec&&) noexcept;
  ~SessionCodec();

  // The encoding's name ("GBK", "CP936").
  const std::string& name() const;
  // Appends utf8 in the session's encoding; false, with nothing appended,
  // when any part of it cannot be converted.
  bool FromUtf8(std::string_view utf8, std::string& out);
  // Appends text, in the session's encoding, as UTF-8; the same.
  bool ToUtf8(std::string_view text, std::string& out);

 private:
  struct State;
  explicit SessionCodec(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform
