// The order in which the text sorts put texts: their bytes, or under a
// Chinese locale the Chinese collation of the Unicode CLDR (pinyin), as
// sort keys that compare as bytes. Which one the locale asks for, and the
// keys of texts in UTF-8 or GBK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/collation.h"

enum class Collation {
  Bytes,    // unsigned bytes, as always
  Chinese,  // pinyin, by the sort keys below
};

// The locale variables that name the collation, as the environment holds
// them (empty when not set), and the user's locale of the system.
struct CollationVariables {
  std::string lcAll;
  std::string lcCollate;
  std::string lang;
  std::string system;  // platform::UserCollationLocale
};

// LC_ALL, LC_COLLATE and LANG, the first that is set, name the locale (the
// system's when none is); zh_CN, zh_SG and zh, in any letter case and with
// any codeset or modifier, ask for the Chinese collation, every other name
// and the C locale for the bytes.
Collation CollationAsked(const CollationVariables& variables);
CollationVariables EnvironmentCollation();

// The order of the text sorts and the encoding that their texts are read in
// first. Bytes until UseCollation says otherwise; the Chinese collation
// where the system has it, the bytes where it has none.
struct TextOrder {
  Collation collation = Collation::Bytes;
  platform::TextEncoding encoding = platform::TextEncoding::Utf8;
};
// Called before any other thread runs, or while no sort runs.
void UseCollation(TextOrder order);
TextOrder CollationInUse();

// The sort keys of texts under the Chinese collation, for one thread. A
// text is read in its encoding, or failing that in the other one (a GBK
// roster on a UTF-8 terminal), or failing both as UTF-8 whose stray bytes
// are U+FFFD: GBK and UTF-8 forms of a text get one key.
class ChineseKeys {
 public:
  explicit ChineseKeys(platform::TextEncoding encoding);
  ~ChineseKeys();
  ChineseKeys(const ChineseKeys&) = delete;
  ChineseKeys& operator=(const ChineseKeys&) = delete;

  // Whether the system has the collation: without it no key is made.
  bool available() const { return collator_ != nullptr; }
  platform::TextEncoding encoding() const { return encoding_; }

  // The text's key, valid until the next call: bytes that compare as
  // unsigned values, a key that is the start of another first.
  std::string_view Key(std::string_view text);

  // Three-way comparison of two texts by their keys: negative, zero or
  // positive as a orders before b, with it, or after.
  int Compare(std::string_view a, std::string_view b);

 private:
  platform::TextEncoding encoding_;
  std::unique_ptr<platform::ChineseCollator> collator_;
  std::u16string utf16_;
  std::string key_;
  std::string first_;  // a's key while Compare makes b's
};

// The start of a key as numbers that order as the key does: its first 20
// bytes, a shorter key padded with zero bytes. Whole when the key is all
// there and holds no zero byte, so that equal whole prefixes are equal keys.
// Twenty bytes hold the whole key of most names: a byte for each Latin
// letter and three levels' ends (ZhangWei: 15), about three bytes for each
// Chinese character (张伟: 8).
struct KeyPrefix {
  static constexpr std::size_t kBytes = 20;
  std::uint64_t first;
  std::uint64_t second;
  std::uint32_t third;
  bool whole;

  // Three-way: negative, zero or positive as a's prefix orders before b's,
  // with it, or after.
  friend int Compare(const KeyPrefix& a, const KeyPrefix& b) {
    if (a.first != b.first) return a.first < b.first ? -1 : 1;
    if (a.second != b.second) return a.second < b.second ? -1 : 1;
    if (a.third != b.third) return a.third < b.third ? -1 : 1;
    return 0;
  }
};
KeyPrefix PrefixOfKey(std::string_view key);
