#include "formats/session_text.h"

#include <cstdint>
#include <utility>

#include "core/text.h"

namespace {

bool IsAscii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

}  // namespace

std::optional<SessionTexts> SessionTexts::ForSession() {
  std::optional<platform::SessionCodec> codec = platform::SessionCodec::Open();
  if (!codec) return std::nullopt;
  return SessionTexts(std::move(*codec));
}

SessionTexts::SessionTexts(platform::SessionCodec codec) : codec_(std::move(codec)) {
  std::string plain;
  for (char c : codec_.name()) {
    if (c != '-' && c != '_') plain += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  extendsGbk_ = plain == "GBK" || plain == "GB2312" || plain == "EUCCN" || plain == "CP936";
}

namespace {

// Whether GB 18030's four-byte form of a character that GBK lacks is in
// text, which holds whole characters: a byte from 0x81 on starts a
// character of two bytes, or of four when a digit follows it.
bool HasFourByteForm(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (IsAscii(text[i])) {
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
      return true;
    } else {
      i += 2;
    }
  }
  return false;
}

}  // namespace

bool SessionTexts::Read(std::string_view utf8, std::string& out) {
  const std::size_t start = out.size();
  if (codec_.FromUtf8(utf8, out)) {
    return !extendsGbk_ || !HasFourByteForm(std::string_view(out).substr(start));
  }
  // Character by character: those that cannot be converted stay as they
  // are.
  while (!utf8.empty()) {
    if (IsAscii(utf8.front())) {
      out += utf8.front();
      utf8.remove_prefix(1);
      continue;
    }
    char32_t cp;
    std::size_t length = DecodeUtf8(utf8, 0, cp);
    if (length == 0 || !codec_.FromUtf8(utf8.substr(0, length), out)) {
      if (length == 0) length = 1;
      out.append(utf8.substr(0, length));
    }
    utf8.remove_prefix(length);
  }
  return false;
}

void SessionTexts::Write(std::string_view text, std::string& out) {
  if (codec_.ToUtf8(text, out)) return;
  while (!text.empty()) {
    if (IsAscii(text.front())) {
      out += text.front();
      text.remove_prefix(1);
      continue;
    }
    // A character of the encoding, of up to four bytes.
    std::size_t length = 2;
    while (length <= 4 && length <= text.size() && !codec_.ToUtf8(text.substr(0, length), out))
      ++length;
    if (length > 4 || length > text.size()) {
      out += text.front();  // no character: kept as it is
      length = 1;
    }
    text.remove_prefix(length);
  }
}
