// The user's language and the terminal's encoding on POSIX systems: the
// locale variables, and iconv for an encoding other than UTF-8.
#include "platform/language.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "locale_codeset.h"

namespace platform {

namespace {

bool IsUtf8(std::string_view codeset) {
  const std::string plain = PlainCodeset(codeset);
  return plain.empty() || plain == "utf8";
}

}  // namespace

std::string UserLanguage() {
  return {};
}

std::optional<std::string> TerminalText(std::string_view utf8) {
  const std::string codeset = LocaleCodeset();
  if (IsUtf8(codeset)) return std::string(utf8);
  iconv_t converter = iconv_open(codeset.c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string input(utf8);
  std::vector<char> output(input.size() * 4 + 16);
  char* in = input.data();
  std::size_t inLeft = input.size();
  char* out = output.data();
  std::size_t outLeft = output.size();
  // A character that the codeset lacks fails the conversion (EILSEQ).
  const std::size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
  const bool whole = converted != static_cast<std::size_t>(-1) && inLeft == 0 &&
                     iconv(converter, nullptr, nullptr, &out, &outLeft) == 0;
  iconv_close(converter);
  if (!whole) return std::nullopt;
  return std::string(output.data(), out);
}

}  // namespace platform
