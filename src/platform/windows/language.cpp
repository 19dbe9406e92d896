// The user's language and the console's encoding on Windows: the user's
// display language, and the console's output code page.
#include "platform/language.h"

#include <windows.h>

#include <climits>
#include <utility>

#include "platform/collation.h"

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

struct SessionCodec::State {
  UINT codePage;
  std::string name;
};

namespace {

// Converts all of text from one code page to the other, or appends nothing:
// a byte that is no character, or a character that the target lacks (which
// the system would write as another), fails.
bool ConvertAll(UINT from, UINT to, std::string_view text, std::string& out) {
  if (text.empty()) return true;
  if (text.size() > static_cast<std::size_t>(INT_MAX / 4)) return false;
  const int size = static_cast<int>(text.size());
  const int wideSize =
      MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (wideSize <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
  MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), wideSize);
  // UTF-8 takes no default character, and rejects what it cannot write.
  const bool toUtf8 = to == CP_UTF8;
  const DWORD flags = toUtf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* defaulted = toUtf8 ? nullptr : &usedDefault;
  const int narrowSize =
      WideCharToMultiByte(to, flags, wide.data(), wideSize, nullptr, 0, nullptr, defaulted);
  if (narrowSize <= 0 || usedDefault) return false;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(narrowSize));
  WideCharToMultiByte(to, flags, wide.data(), wideSize, out.data() + at, narrowSize, nullptr,
                      defaulted);
  return true;
}

}  // namespace

std::optional<SessionCodec> SessionCodec::Open() {
  // The texts of a session are GBK where the console's code page is 936,
  // UTF-8 otherwise, as the sorts and the listings take them.
  if (TerminalEncoding() != TextEncoding::Gbk) return std::nullopt;
  // GB 18030 extends GBK to every character: one that GBK lacks then has a
  // form of its own, told apart from GBK's and converted back whole.
  constexpr UINT kGb18030 = 54936;
  return SessionCodec(std::unique_ptr<State>(new State{kGb18030, "GBK"}));
}

SessionCodec::SessionCodec(std::unique_ptr<State> state) : state_(std::move(state)) {}
SessionCodec::SessionCodec(SessionCodec&&) noexcept = default;
SessionCodec& SessionCodec::operator=(SessionCodec&&) noexcept = default;
SessionCodec::~SessionCodec() = default;

const std::string& SessionCodec::name() const {
  return state_->name;
}

bool SessionCodec::FromUtf8(std::string_view utf8, std::string& out) {
  return ConvertAll(CP_UTF8, state_->codePage, utf8, out);
}

bool SessionCodec::ToUtf8(std::string_view text, std::string& out) {
  return ConvertAll(state_->codePage, CP_UTF8, text, out);
}

}  // namespace platform
