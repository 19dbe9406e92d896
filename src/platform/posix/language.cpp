// The user's language and the terminal's encoding on POSIX systems: the
// locale variables, and iconv for an encoding other than UTF-8.
#include "platform/language.h"

#include <iconv.h>

#include <cerrno>
#include <utility>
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

struct SessionCodec::State {
  std::string name;
  iconv_t fromUtf8;
  iconv_t toUtf8;
  ~State() {
    iconv_close(fromUtf8);
    iconv_close(toUtf8);
  }
};

namespace {

iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Converts all of text, or appends nothing.
bool ConvertAll(iconv_t converter, std::string_view text, std::string& out) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);  // the initial state
  const std::size_t before = out.size();
  std::string input(text);
  char* in = input.data();
  std::size_t inLeft = input.size();
  std::size_t room = text.size() * 2 + 16;
  for (;;) {
    const std::size_t at = out.size();
    out.resize(at + room);
    char* to = out.data() + at;
    std::size_t toLeft = room;
    const std::size_t done = inLeft == 0 ? iconv(converter, nullptr, nullptr, &to, &toLeft)
                                         : iconv(converter, &in, &inLeft, &to, &toLeft);
    out.resize(static_cast<std::size_t>(to - out.data()));
    if (done != static_cast<std::size_t>(-1)) {
      if (inLeft == 0) return true;
      continue;
    }
    if (errno != E2BIG) break;  // EILSEQ, EINVAL: no character of the other side
  }
  out.resize(before);
  return false;
}

// Whether codeset is GB 2312 or GBK, which GB 18030 extends to every
// character: a character that they lack then has a form of its own in the
// session's texts, told apart from theirs and converted back whole.
bool IsGbk(std::string_view codeset) {
  const std::string plain = PlainCodeset(codeset);
  return plain == "gbk" || plain == "gb2312" || plain == "euccn" || plain == "cp936";
}

}  // namespace

std::optional<SessionCodec> SessionCodec::Open() {
  const std::string name = LocaleCodeset();
  if (IsUtf8(name)) return std::nullopt;
  const std::string codeset = IsGbk(name) ? "GB18030" : name;
  iconv_t from = iconv_open(codeset.c_str(), "UTF-8");
  if (from == kNoConverter) return std::nullopt;
  iconv_t to = iconv_open("UTF-8", codeset.c_str());
  if (to == kNoConverter) {
    iconv_close(from);
    return std::nullopt;
  }
  return SessionCodec(std::unique_ptr<State>(new State{name, from, to}));
}

SessionCodec::SessionCodec(std::unique_ptr<State> state) : state_(std::move(state)) {}
SessionCodec::SessionCodec(SessionCodec&&) noexcept = default;
SessionCodec& SessionCodec::operator=(SessionCodec&&) noexcept = default;
SessionCodec::~SessionCodec() = default;

const std::string& SessionCodec::name() const {
  return state_->name;
}

bool SessionCodec::FromUtf8(std::string_view utf8, std::string& out) {
  return ConvertAll(state_->fromUtf8, utf8, out);
}

bool SessionCodec::ToUtf8(std::string_view text, std::string& out) {
  return ConvertAll(state_->toUtf8, text, out);
}

}  // namespace platform
