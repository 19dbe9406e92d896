/*
 * Turns the English texts used as message ids into what the terminal shows, and decides which
 * language that is. At start-up the locale variables are weighed by LanguageAsked, and Speak then
 * fills one shared record with translations already encoded for the terminal. Later look-ups only
 * read that record, without a lock, so Speak must have finished before other threads look anything
 * up. Messages that list themselves during static initialisation are refreshed by Speak in one
 * pass, and whatever has no translation falls back to English.
 */
#include "core/messages.h"

#include <cstdlib>
#include <unordered_map>

#include "core/text.h"
#include "platform/conventions.h"
#include "platform/language.h"

namespace {

struct Translation {
  const char* english;
  const char* translated;  // UTF-8
};

// The Chinese catalog, made by the build from po/zh_CN.po.
constexpr Translation kChinese[] = {
#include "catalog_zh_CN.inc"
};

// The language spoken and its translations, in the terminal's encoding.
struct Spoken {
  Language language = Language::English;
  // Keyed by views of the catalog's static strings, so the keys own nothing; the values own their
  // encoded text.
  std::unordered_map<std::string_view, std::string> translations;
  std::string fullWidthExclamation;
  std::string whiteStar;
};
// Replaced whole by Speak. Pointers that Translated returns lead into its strings, so they hold
// only until the next Speak.
Spoken spoken;

// Where the fixed messages are listed, each linked to the one defined
// before it. Constant-initialised, so that messages of any file may list
// themselves while the program starts.
constinit FixedMessage* fixedMessages = nullptr;

// The view returned looks into lowered, which must outlive it.
std::string_view Lower(std::string_view text, std::string& lowered) {
  lowered.assign(text);
  for (char& c : lowered) c = LowerAscii(c);
  return lowered;
}

// The C locale and its aliases (C.UTF-8 among them) leave messages in
// English and LANGUAGE unread.
bool IsCLocale(std::string_view name) {
  return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

// The language of a locale name, language[_territory][.codeset][@modifier];
// nothing for a language without a catalog.
std::optional<Language> LanguageOfLocale(std::string_view name) {
  if (IsCLocale(name)) return Language::English;
  // "zh_CN.UTF-8" is cut to "zh_CN", which splits into "zh" and "cn". Without a dot or at sign the
  // whole name stays.
  name = name.substr(0, name.find_first_of(".@"));
  const std::size_t underscore = name.find('_');
  std::string language, territory;
  Lower(name.substr(0, underscore), language);
  if (underscore != std::string_view::npos) Lower(name.substr(underscore + 1), territory);
  if (language == "en") return Language::English;
  // Another territory, as in zh_TW, yields nothing rather than Chinese, so that a LANGUAGE list
  // moves on to its next name.
  if (language == "zh" && (territory.empty() || territory == "cn" || territory == "sg")) {
    return Language::Chinese;
  }
  return std::nullopt;
}

}  // namespace

const char* Translated(const char* english) {
  if (spoken.language == Language::English) return english;
  // Compares the characters, not the pointer, so equal texts from different files find the same
  // entry.
  auto found = spoken.translations.find(english);
  return found == spoken.translations.end() ? english : found->second.c_str();
}

// Puts itself at the head of the list and never leaves it, hence the need for static storage
// duration.
FixedMessage::FixedMessage(const char* english)
    : english_(english), text_(english), columns_(DisplayWidth(english)), next_(fixedMessages) {
  fixedMessages = this;
}

Language LanguageAsked(const LocaleVariables& variables) {
  std::string_view locale = variables.system;
  for (const std::string* name : {&variables.lcAll, &variables.lcMessages, &variables.lang}) {
    if (!name->empty()) {
      locale = *name;
      break;
    }
  }
  if (!IsCLocale(locale) && !variables.language.empty()) {
    std::string_view list = variables.language;
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      // "fr:zh_CN:en" passes over fr and returns Chinese at zh_CN. An empty name before a colon
      // counts as the C locale, and so returns English.
      if (std::optional<Language> language = LanguageOfLocale(list.substr(0, colon))) {
        return *language;
      }
      // The last name needs its own case: npos + 1 wraps to 0, which would read the same list for
      // ever.
      list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return Language::English;  // no catalog for any of them: the texts as written
  }
  return LanguageOfLocale(locale).value_or(Language::English);
}

LocaleVariables EnvironmentLocale() {
  auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  };
  return {variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG"),
          platform::UserLanguage()};
}

Language Speak(Language language, std::optional<std::string> (*encode)(std::string_view)) {
  // Built aside, so that a text the terminal cannot show leaves no half-translated record behind.
  Spoken chosen;
  if (language == Language::Chinese) {
    chosen.language = Language::Chinese;
    chosen.translations.reserve(std::size(kChinese));
    bool shown = true;
    for (const Translation& entry : kChinese) {
      // Chinese needs an encode function; only English may come without one.
      std::optional<std::string> text = encode(entry.translated);
      if (!text) {
        shown = false;
        break;
      }
      chosen.translations.emplace(entry.english, std::move(*text));
    }
    std::optional<std::string> exclamation = encode("\xEF\xBC\x81");  // ！
    std::optional<std::string> star = encode("\xE2\x98\x86");         // ☆
    if (!shown || !exclamation || !star) {
      chosen = Spoken();  // the terminal cannot show it all: English
    } else {
      chosen.fullWidthExclamation = std::move(*exclamation);
      chosen.whiteStar = std::move(*star);
    }
  }
  // Whatever the language, data is shown in the terminal's encoding.
  Encoding encoding = Encoding::Utf8;
  if (encode != nullptr) {
    // The mark takes three bytes in UTF-8 and two in GBK, so its encoded size tells the two apart.
    const std::optional<std::string> wide = encode("\xEF\xBC\x81");  // ！
    if (wide && wide->size() == 2) encoding = Encoding::DoubleByte;
  }
  // Encoding and record are both set before the loop below, since MessageWidth reads the one and
  // Translated the other.
  messages_detail::terminalEncoding = encoding;
  spoken = std::move(chosen);
  for (FixedMessage* message = fixedMessages; message != nullptr; message = message->next_) {
    message->text_ = Translated(message->english_);
    message->columns_ = MessageWidth(message->text_);
  }
  return spoken.language;
}

Language SpokenLanguage() {
  return spoken.language;
}

std::size_t MessageWidth(std::string_view text) {
  return ColumnsIn(text, TerminalEncoding());
}

std::string ErrorText(std::error_code error) {
  struct Error {
    std::errc code;
    const char* english;  // as the C library of Linux says it
  };
  static constexpr Error kErrors[] = {
      {std::errc::no_such_file_or_directory, MessageId("No such file or directory")},
      {std::errc::permission_denied, MessageId("Permission denied")},
      {std::errc::is_a_directory, MessageId("Is a directory")},
      {std::errc::not_a_directory, MessageId("Not a directory")},
      {std::errc::filename_too_long, MessageId("File name too long")},
      {std::errc::too_many_symbolic_link_levels, MessageId("Too many levels of symbolic links")},
      {std::errc::too_many_files_open, MessageId("Too many open files")},
      {std::errc::io_error, MessageId("Input/output error")},
      {std::errc::not_enough_memory, MessageId("Cannot allocate memory")},
  };
  if (spoken.language != Language::English) {
    // Maps the system's own code to a portable condition, which the table can then be compared
    // with on any platform.
    const std::error_condition condition = error.default_error_condition();
    for (const Error& known : kErrors) {
      if (condition == known.code) return Translated(known.english);
    }
  }
  return error.message();  // the system's words
}

const char* FullWidthExclamation() {
  return spoken.language == Language::English ? platform::kFullWidthExclamation
                                              : spoken.fullWidthExclamation.c_str();
}

const char* WhiteStar() {
  return spoken.language == Language::English ? platform::kWhiteStar : spoken.whiteStar.c_str();
}

namespace format_detail {

// One pass over the pattern: text put in is not scanned again, so a file name holding "%2" stays
// as it is. Only one digit is read, so "%10" gives the first argument and then "0".
std::string Substitute(std::string_view pattern, std::span<const std::string> texts) {
  std::string out;
  out.reserve(pattern.size() + 16);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const std::size_t argument = static_cast<std::size_t>(pattern[i + 1] - '1');
      // A number beyond the arguments given puts in nothing, and its two characters are dropped.
      if (argument < texts.size()) out += texts[argument];
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace format_detail
