// The Chinese collation of the Unicode CLDR (pinyin order), as sort keys:
// what sorting texts the way Chinese users expect needs from a system.
// POSIX: ICU's collator, whose library is loaded at the first use, so that
// a program that never sorts in that order never loads it. Windows: the
// system's own sort keys for zh-CN, whose default sort is pinyin.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The locale of the user's own settings, as a locale name ("zh_CN"), for
// when no locale variable names one. POSIX systems keep it in those
// variables alone: empty, the C locale. Windows: the user's locale, whose
// sort the system's own lists follow.
std::string UserCollationLocale();

// The encoding in which the terminal gives texts: what the texts typed in,
// and the rosters made beside them, are most likely written in.
enum class TextEncoding { Utf8, Gbk };

// POSIX: GBK where the codeset of the locale (LC_ALL, LC_CTYPE, LANG) is
// GBK or one of its kin (GB2312, GB18030, CP936, EUC-CN), UTF-8 otherwise.
// Windows: GBK where the console's code page (the system's ANSI code page
// without a console) is 936, UTF-8 otherwise.
TextEncoding TerminalEncoding();

// One thread's means of making sort keys under the Chinese collation; each
// thread that makes keys needs one of its own.
class ChineseCollator {
 public:
  virtual ~ChineseCollator() = default;

  // The UTF-16 form of GBK bytes, in place of what utf16 held; false when
  // the bytes are not GBK text (utf16 then holds anything).
  virtual bool DecodeGbk(std::string_view gbk, std::u16string& utf16) = 0;

  // The sort key of a UTF-16 text, in place of what key held. Keys compare
  // as unsigned bytes, a key that is the start of another first: the order
  // of their texts. Texts the collation holds equal get equal keys.
  virtual void SortKey(std::u16string_view text, std::string& key) = 0;
};

// A collator for the calling thread; nothing when the system has none (no
// ICU library to load, no zh-CN sort).
std::unique_ptr<ChineseCollator> OpenChineseCollator();

}  // namespace platform
