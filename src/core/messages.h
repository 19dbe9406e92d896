// The program's messages in the user's language. The English text in the
// code is the message's id: Translated("...") gives its translation in the
// language that the program speaks, or the English text itself. The
// translations come from the catalogs in po/ (po/zh_CN.po), which the build
// turns into tables; po/stukel.pot, extracted from the sources with the
// keywords Translated and MessageId, keeps them in step with the code.
//
// The language is chosen as GNU programs choose it, from LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG, once at start-up. Messages are translated into the
// encoding of the terminal then, so that every later look-up is a read of
// fixed data: any thread may look up.
#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "core/text.h"

enum class Language { English, Chinese };

// The translation of english in the language spoken, in the terminal's
// encoding; english itself when the language is English or the catalog
// holds no translation of it.
const char* Translated(const char* english);

// Marks english as a message for the catalog where it is stored (in a
// table, a constant); it is translated where it is shown.
constexpr const char* MessageId(const char* english) {
  return english;
}

// A message that is read where speed counts (once per listing row): its
// translation is looked up when the language is chosen, and reading it
// then costs a load. Only for objects of static storage duration, defined
// as FixedMessage kName{MessageId("...")}; English until Speak.
class FixedMessage {
 public:
  explicit FixedMessage(const char* english);
  FixedMessage(const FixedMessage&) = delete;
  FixedMessage& operator=(const FixedMessage&) = delete;
  // Its text, NUL-terminated after its end.
  std::string_view text() const { return text_; }
  // The columns it takes on the terminal (MessageWidth).
  std::size_t columns() const { return columns_; }

 private:
  friend Language Speak(Language language, std::optional<std::string> (*encode)(std::string_view));
  const char* english_;
  std::string_view text_;
  std::size_t columns_;
  FixedMessage* next_;
};

// pattern with each of %1 to %9 replaced by the text of that argument, so
// that a translation may put the values where its language wants them. Any
// other % stands for itself. Arguments are texts or integers.
template <typename... Arguments>
std::string Format(std::string_view pattern, const Arguments&... arguments);

// The locale variables that choose the language, as the environment holds
// them (empty when unset), and the language of the system's own settings,
// for when none of them names one.
struct LocaleVariables {
  std::string language;    // LANGUAGE: a list of locale names split by colons
  std::string lcAll;       // LC_ALL
  std::string lcMessages;  // LC_MESSAGES
  std::string lang;        // LANG
  std::string system;      // a locale name, as "zh_CN"; empty for the C locale
};

// The language that the variables ask for, as GNU gettext reads them: the
// locale of messages is the first set of LC_ALL, LC_MESSAGES and LANG (the
// system's when none is); when that is not the C locale, the first name in
// LANGUAGE that has a catalog, if any, chooses instead. zh, zh_CN and zh_SG,
// with any codeset or modifier, are Chinese; every other name is English.
Language LanguageAsked(const LocaleVariables& variables);

// The locale variables of this process's environment, and the system's own
// language (platform/language.h).
LocaleVariables EnvironmentLocale();

// Speaks language from now on: its messages are translated into the
// terminal's encoding by encode (from UTF-8; nothing when the terminal
// cannot show the text), which also tells how the terminal lays out text
// (TerminalEncoding; UTF-8 without encode). Returns the language spoken,
// which is English when the terminal cannot show every message of
// language. Called before any other thread runs.
Language Speak(Language language, std::optional<std::string> (*encode)(std::string_view));

// The language spoken.
Language SpokenLanguage();

namespace messages_detail {
inline Encoding terminalEncoding = Encoding::Utf8;  // set by Speak
}  // namespace messages_detail

// How the terminal lays out text, as Speak found it from its encoding: a
// double-byte encoding (GBK) where a full-width character takes two bytes
// in it, UTF-8 otherwise (as in the C locale, and before Speak). A load:
// each listing row reads it.
inline Encoding TerminalEncoding() {
  return messages_detail::terminalEncoding;
}

// The columns that text takes on the terminal, for layouts that pad it:
// the program's messages and the data shown with them, as the terminal's
// encoding lays them out (ColumnsIn). Where the terminal takes UTF-8, the
// display width. Where it takes GBK, a column a byte: each character is one
// byte and one column, or two bytes and two columns, while the display
// width would read some pairs of bytes as UTF-8.
std::size_t MessageWidth(std::string_view text);

// What the system's error code says, in the language spoken: the system's
// own words in English; a translation of the errors that opening a file
// meets in other languages.
std::string ErrorText(std::error_code error);

// The program's two texts that are not ASCII, the full-width exclamation
// mark and the white star: as the platform writes them while the program
// speaks English, in the terminal's encoding of the language spoken
// otherwise.
const char* FullWidthExclamation();
const char* WhiteStar();

namespace format_detail {

std::string Substitute(std::string_view pattern, std::span<const std::string> texts);

inline std::string Text(std::string_view text) {
  return std::string(text);
}
template <std::integral Integer>
std::string Text(Integer value) {
  char digits[24];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace format_detail

template <typename... Arguments>
std::string Format(std::string_view pattern, const Arguments&... arguments) {
  const std::array<std::string, sizeof...(Arguments)> texts = {format_detail::Text(arguments)...};
  return format_detail::Substitute(pattern, texts);
}
