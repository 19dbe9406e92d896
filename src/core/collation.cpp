/*
 * Picks the text order from locale names and turns texts into collation keys that compare as plain
 * bytes. CollationAsked judges the names that EnvironmentCollation gathers, and UseCollation
 * stores the resulting order in one variable shared by the whole process. ChineseKeys decodes a
 * text to UTF-16, has the platform collator make its key, and reuses its buffers from call to
 * call, so an object must not be shared between threads.
 */
#include "core/collation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/sort_engine.h"

namespace {

TextOrder inUse;

// The C locale and its aliases (C.UTF-8 among them).
bool IsCLocale(std::string_view name) {
  return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lowered) {
  if (text.size() != lowered.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lowered[i]) return false;
  }
  return true;
}

// Whether a locale name, language[_territory][.codeset][@modifier], is one
// of the Chinese collation.
bool IsChineseLocale(std::string_view name) {
  if (IsCLocale(name)) return false;
  // Codeset and modifier are cut off first: zh_CN.UTF-8 becomes zh_CN and matches, while zh_TW
  // fails on its territory.
  name = name.substr(0, name.find_first_of(".@"));
  const std::size_t underscore = name.find('_');
  if (!EqualsIgnoringCase(name.substr(0, underscore), "zh")) return false;
  if (underscore == std::string_view::npos) return true;
  const std::string_view territory = name.substr(underscore + 1);
  return EqualsIgnoringCase(territory, "cn") || EqualsIgnoringCase(territory, "sg");
}

// Appends the UTF-16 form of UTF-8 text; false at the first byte that is
// not part of a well-formed sequence, unless lossy, which puts U+FFFD for
// each such byte (or truncated sequence) and goes on.
bool DecodeUtf8(std::string_view text, std::u16string& out, bool lossy) {
  out.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++p;
      continue;
    }
    // A length of 0 marks a byte that cannot start a sequence. The value least rejects overlong
    // forms: E0 80 80 decodes to 0, below 0x800.
    std::size_t length = 0;
    char32_t code = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07, least = 0x10000;
    }
    std::size_t taken = 1;
    while (length != 0 && taken < length && p + taken < end && (p[taken] & 0xC0) == 0x80) {
      code = (code << 6) | (p[taken] & 0x3F);
      ++taken;
    }
    const bool valid = length != 0 && taken == length && code >= least && code <= 0x10FFFF &&
                       (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
      if (!lossy) return false;
      out += u'\uFFFD';
      // Skips the lead and the continuation bytes taken with it, so E4 BD 41 gives one U+FFFD and
      // then the letter A.
      p += taken;
      continue;
    }
    if (code >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 leaves 0xF600, which gives D83D and DE00.
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    p += taken;
  }
  return true;
}

}  // namespace

Collation CollationAsked(const CollationVariables& variables) {
  std::string_view locale = variables.system;
  // The first name that is not empty decides alone, even when it is not Chinese: LC_ALL=C with
  // LANG=zh_CN gives Bytes.
  for (const std::string* name : {&variables.lcAll, &variables.lcCollate, &variables.lang}) {
    if (!name->empty()) {
      locale = *name;
      break;
    }
  }
  return IsChineseLocale(locale) ? Collation::Chinese : Collation::Bytes;
}

CollationVariables EnvironmentCollation() {
  auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  };
  return {variable("LC_ALL"), variable("LC_COLLATE"), variable("LANG"),
          platform::UserCollationLocale()};
}

void UseCollation(TextOrder order) {
  inUse = order;
}

TextOrder CollationInUse() {
  return inUse;
}

ChineseKeys::ChineseKeys(platform::TextEncoding encoding)
    : encoding_(encoding), collator_(platform::OpenChineseCollator()) {}

ChineseKeys::~ChineseKeys() = default;

// Call only when available() is true, since collator_ is used here without a check.
std::string_view ChineseKeys::Key(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii &= static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    // One and the same in UTF-8 and GBK.
    utf16_.assign(text.begin(), text.end());
  } else if (encoding_ == platform::TextEncoding::Gbk) {
    // The lossy pass needs no strict one before it, because both give the same result for
    // well-formed text.
    if (!collator_->DecodeGbk(text, utf16_)) DecodeUtf8(text, utf16_, true);
  } else if (!DecodeUtf8(text, utf16_, false) && !collator_->DecodeGbk(text, utf16_)) {
    DecodeUtf8(text, utf16_, true);
  }
  collator_->SortKey(utf16_, key_);
  return key_;
}

// The sort engine's prefix of twenty bytes, which the sort of a collation
// makes of each key.
KeyPrefix PrefixOfKey(std::string_view key) {
  // The prefix's three numbers hold 8 + 8 + 4 bytes.
  static_assert(KeyPrefix::kBytes == 20);
  const WideSortPrefix prefix = WideBytesPrefix(key);
  return {prefix.high, prefix.middle, prefix.low, prefix.wholeKey};
}

// Zero does not mean identical bytes: the GBK and UTF-8 forms of one text differ but can share a
// key.
int ChineseKeys::Compare(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  // Key returns a view of key_, which the second call overwrites, so the first key has to be
  // copied.
  first_.assign(Key(a));
  const std::string_view second = Key(b);
  const int order =
      std::memcmp(first_.data(), second.data(), std::min(first_.size(), second.size()));
  if (order != 0) return order;
  // The common bytes are equal here, so the shorter key goes first.
  return first_.size() < second.size() ? -1 : first_.size() > second.size() ? 1 : 0;
}
