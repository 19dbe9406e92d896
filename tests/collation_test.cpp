// The order of the text sorts: which locales ask for the Chinese collation,
// and its keys against the system's own comparison (ICU's, or Windows' for
// zh-CN), for texts in UTF-8 and in GBK.
#include "core/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "chinese_class.h"
#include "core/interrupt.h"
#include "core/roster.h"
#include "core/sort_keys.h"
#include "dialogue.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#include <unicode/ucol.h>
#endif

namespace {

struct LocaleCase {
  CollationVariables variables;
  Collation expected;
};

TEST(CollationAskedTest, OnlyAChineseLocaleOfTheFirstVariableSet) {
  const LocaleCase cases[] = {
      {{"", "", "", ""}, Collation::Bytes},
      {{"C", "", "", ""}, Collation::Bytes},
      {{"", "", "C.UTF-8", ""}, Collation::Bytes},
      {{"", "", "POSIX", "zh_CN"}, Collation::Bytes},
      {{"", "", "en_US.UTF-8", ""}, Collation::Bytes},
      {{"", "", "zh_TW.UTF-8", ""}, Collation::Bytes},
      {{"", "", "zh_HK", ""}, Collation::Bytes},
      {{"", "", "zhx_CN", ""}, Collation::Bytes},
      {{"", "", "zh_CN.UTF-8", ""}, Collation::Chinese},
      {{"", "", "zh_CN.GBK", ""}, Collation::Chinese},
      {{"", "", "zh_SG.GB2312", ""}, Collation::Chinese},
      {{"", "", "zh", ""}, Collation::Chinese},
      {{"", "", "ZH_cn.utf8@stroke", ""}, Collation::Chinese},
      {{"", "", "", "zh_CN"}, Collation::Chinese},  // the system's, none set
      {{"C", "zh_CN.UTF-8", "zh_CN.UTF-8", ""}, Collation::Bytes},
      {{"zh_CN.UTF-8", "C", "en_US.UTF-8", ""}, Collation::Chinese},
      {{"", "en_US.UTF-8", "zh_CN.UTF-8", ""}, Collation::Bytes},
      {{"", "zh_SG.UTF-8", "C", ""}, Collation::Chinese},
  };
  for (const LocaleCase& c : cases) {
    EXPECT_EQ(CollationAsked(c.variables), c.expected)
        << c.variables.lcAll << " / " << c.variables.lcCollate << " / " << c.variables.lang << " / "
        << c.variables.system;
  }
}

#ifdef _WIN32
std::wstring Wide(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                  wide.data(), static_cast<int>(wide.size())));
  return wide;
}

// Windows' own comparison for zh-CN.
bool SystemBefore(const std::string& a, const std::string& b) {
  const std::wstring wa = Wide(a), wb = Wide(b);
  return CompareStringEx(L"zh-CN", 0, wa.data(), static_cast<int>(wa.size()), wb.data(),
                         static_cast<int>(wb.size()), nullptr, nullptr, 0) == CSTR_LESS_THAN;
}

std::string InGbk(const std::string& utf8) {
  const std::wstring wide = Wide(utf8);
  std::string gbk(wide.size() * 2, '\0');
  gbk.resize(WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), gbk.data(),
                                 static_cast<int>(gbk.size()), nullptr, nullptr));
  return gbk;
}
#else
// ICU's own comparison under its collator for zh.
bool SystemBefore(const std::string& a, const std::string& b) {
  static UCollator* collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    return ucol_open("zh", &status);
  }();
  UErrorCode status = U_ZERO_ERROR;
  return ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                          static_cast<int32_t>(b.size()), &status) == UCOL_LESS;
}

std::string InGbk(const std::string& utf8) {
  iconv_t converter = iconv_open("GBK", "UTF-8");
  std::string input = utf8, gbk(utf8.size() * 2, '\0');
  char* in = input.data();
  char* out = gbk.data();
  std::size_t inLeft = input.size(), outLeft = gbk.size();
  iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  gbk.resize(gbk.size() - outLeft);
  return gbk;
}
#endif

// The system's own order of the names.
std::vector<std::string> SystemOrder(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(), SystemBefore);
  return names;
}

// Whether the system's collation sorts Chinese names by pinyin (Wine's may
// not): 阿 (a) 陈 (chen) 高 (gao) 张 (zhang) against their code points'
// order 张 阿 陈 高.
bool SystemSortsByPinyin() {
  const std::vector<std::string> pinyin = {"阿英", "陈静", "高洁", "张伟"};
  return SystemOrder({"张伟", "阿英", "陈静", "高洁"}) == pinyin;
}

std::vector<std::string> KeyOrder(const std::vector<std::string>& names, ChineseKeys& keys) {
  std::vector<std::pair<std::string, std::string>> keyed;
  for (const std::string& name : names) keyed.emplace_back(std::string(keys.Key(name)), name);
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> order;
  for (const auto& [key, name] : keyed) order.push_back(name);
  return order;
}

TEST(ChineseKeysTest, OrderTheClassAsTheSystemsOwnCollationInUtf8AndGbk) {
  ChineseKeys utf8Keys(platform::TextEncoding::Utf8), gbkKeys(platform::TextEncoding::Gbk);
  ASSERT_TRUE(utf8Keys.available());
  if (!SystemSortsByPinyin()) GTEST_SKIP() << "the system's zh-CN collation is not pinyin";
  const std::vector<std::string> expected = SystemOrder(kChineseClass);
  EXPECT_EQ(KeyOrder(kChineseClass, utf8Keys), expected);
  // The class in GBK, on a GBK terminal: the same order, the same keys.
  std::vector<std::string> gbk;
  for (const std::string& name : kChineseClass) gbk.push_back(InGbk(name));
  std::vector<std::string> expectedGbk;
  for (const std::string& name : expected) expectedGbk.push_back(InGbk(name));
  EXPECT_EQ(KeyOrder(gbk, gbkKeys), expectedGbk);
  for (const std::string& name : kChineseClass) {
    EXPECT_EQ(gbkKeys.Key(InGbk(name)), std::string(utf8Keys.Key(name))) << name;
  }
}

TEST(ChineseKeysTest, TextsNotInTheTerminalsEncodingAreReadInTheOther) {
  ChineseKeys utf8Keys(platform::TextEncoding::Utf8), gbkKeys(platform::TextEncoding::Gbk);
  ASSERT_TRUE(utf8Keys.available());
  // 欧阳修 in GBK is no UTF-8; in UTF-8 it is no GBK (its nine bytes end
  // in the middle of a character).
  const std::string key(utf8Keys.Key("欧阳修"));
  EXPECT_EQ(std::string(utf8Keys.Key("\xC5\xB7\xD1\xF4\xD0\xDE")), key);
  EXPECT_EQ(std::string(gbkKeys.Key("欧阳修")), key);
}

TEST(ChineseKeysTest, StrayBytesStillGetAKey) {
  ChineseKeys keys(platform::TextEncoding::Utf8);
  ASSERT_TRUE(keys.available());
  // Neither UTF-8 nor GBK: a lead byte at the end, a lone continuation.
  const std::string stray[] = {"Li\xE7", "\x80x", "\xFF\xFF", std::string("a\0b", 3)};
  for (const std::string& text : stray) EXPECT_FALSE(keys.Key(text).empty()) << text;
  EXPECT_LT(keys.Compare("\x80x", "\x80y"), 0);
  EXPECT_EQ(keys.Compare("\x80x", "\x80x"), 0);
  EXPECT_GT(keys.Compare("陈静", "10"), 0);
}

TEST(KeyPrefixTest, OrdersAsTheKeysAndIsWholeOnlyWhenItHoldsThemAll) {
  constexpr std::size_t kBytes = KeyPrefix::kBytes;
  const std::string keys[] = {"",
                              "\x01",
                              "\x01\x02",
                              std::string(kBytes, '\x05'),
                              std::string(kBytes, '\x05') + "\x01",
                              std::string(kBytes + 1, '\x05'),
                              std::string(kBytes - 1, '\x05') + "\x06",
                              "\xFF",
                              std::string("\x03\0\x04", 3)};
  for (const std::string& a : keys) {
    for (const std::string& b : keys) {
      const int prefixOrder = Compare(PrefixOfKey(a), PrefixOfKey(b));
      const int keyOrder = a.substr(0, kBytes).compare(b.substr(0, kBytes));
      EXPECT_EQ(prefixOrder < 0, keyOrder < 0) << a.size() << " " << b.size();
      EXPECT_EQ(prefixOrder > 0, keyOrder > 0) << a.size() << " " << b.size();
    }
  }
  EXPECT_TRUE(PrefixOfKey(std::string(kBytes, '\x05')).whole);
  EXPECT_FALSE(PrefixOfKey(std::string(kBytes + 1, '\x05')).whole);
  EXPECT_FALSE(PrefixOfKey(std::string("\x03\0", 2)).whole);
}

// The rows of the sort keys' table.
constexpr std::size_t kName = 1, kDormitory = 5, kScore = 6;

// The text sorts follow the Chinese collation while it lives, with texts
// read in encoding first; the bytes after, as every other test expects.
class SortingInPinyin {
 public:
  explicit SortingInPinyin(platform::TextEncoding encoding) {
    UseCollation({Collation::Chinese, encoding});
  }
  ~SortingInPinyin() { UseCollation({}); }
  SortingInPinyin(const SortingInPinyin&) = delete;
  SortingInPinyin& operator=(const SortingInPinyin&) = delete;
};

// The class as a roster: student i is named name(i) and lives in dormitory
// dormitory(i).
std::vector<Student> ClassRoster(const std::vector<std::string>& names) {
  std::vector<Student> roster;
  for (std::size_t i = 0; i < names.size(); ++i) {
    roster.emplace_back(std::to_string(100 + i), names[i], i % 2 ? 'M' : 'F', "1", "w", names[i],
                        static_cast<double>(i % 7));
  }
  return roster;
}

std::vector<std::string> Names(const std::vector<Student>& roster) {
  std::vector<std::string> names;
  for (const Student& stu : roster) names.emplace_back(stu.getName());
  return names;
}

std::vector<std::string> Reversed(std::vector<std::string> names) {
  std::reverse(names.begin(), names.end());
  return names;
}

TEST(PinyinSortTest, TextSortsFollowTheCollationBothWaysInUtf8AndGbk) {
  if (!SystemSortsByPinyin()) GTEST_SKIP() << "the system's zh-CN collation is not pinyin";
  const std::vector<std::string> pinyin = SystemOrder(kChineseClass);
  std::vector<std::string> gbk, pinyinGbk;
  for (const std::string& name : kChineseClass) gbk.push_back(InGbk(name));
  for (const std::string& name : pinyin) pinyinGbk.push_back(InGbk(name));
  struct Case {
    platform::TextEncoding encoding;
    const std::vector<std::string>& names;
    const std::vector<std::string>& expected;
  };
  for (const Case& c : {Case{platform::TextEncoding::Utf8, kChineseClass, pinyin},
                        Case{platform::TextEncoding::Gbk, gbk, pinyinGbk}}) {
    SortingInPinyin order(c.encoding);
    EXPECT_EQ(Names(RunCommand(SortCommand(kName), ClassRoster(c.names), "\n").roster), c.expected);
    EXPECT_EQ(Names(RunCommand(SortCommand(kName), ClassRoster(c.names), "d\n").roster),
              Reversed(c.expected));
    // Another text, the same order; the scores as always.
    EXPECT_EQ(Names(RunCommand(SortCommand(kDormitory), ClassRoster(c.names), "\n").roster),
              c.expected);
    std::vector<Student> byScore =
        RunCommand(SortCommand(kScore), ClassRoster(c.names), "\n").roster;
    EXPECT_TRUE(std::is_sorted(byScore.begin(), byScore.end(), kSortKeys[kScore].ascending));
  }
}

// A roster whose keys are made on every core and sorted by the sort engine
// (from 64 students on here), whose long names share the start of their
// keys: the whole keys decide there.
TEST(PinyinSortTest, OnEveryCoreLongNamesSortAsTheirWholeKeys) {
  std::vector<std::string> names;
  const std::string tail = "欧阳欧阳欧阳欧阳";
  for (std::size_t i = 0; i < 3000; ++i) {
    const std::string& name = kChineseClass[i * 7 % kChineseClass.size()];
    names.push_back(i % 3 == 0 ? name : i % 3 == 1 ? tail + name : name + std::to_string(i % 97));
  }
  SortingInPinyin order(platform::TextEncoding::Utf8);
  ChineseKeys keys(platform::TextEncoding::Utf8);
  // Names of equal keys are equal here: the order of the names is one.
  const std::vector<std::string> expected = KeyOrder(names, keys);
  for (bool ascending : {true, false}) {
    Roster roster(ClassRoster(names));
    SortRoster(roster, kSortKeys[kName], ascending, 64);
    EXPECT_EQ(Names(roster.ToStudents()), ascending ? expected : Reversed(expected));
  }
}

#ifndef _WIN32  // Ctrl-C comes as a console event there, not as SIGINT
// Ctrl-C while the keys are made, on one thread or on every core, stops the
// sort: the roster keeps its order.
TEST(PinyinSortTest, CtrlCKeepsTheOrder) {
  SignalsInstalled signals;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 40000; ++i) names.push_back(kChineseClass[i % kChineseClass.size()]);
  SortingInPinyin order(platform::TextEncoding::Utf8);
  for (std::size_t inTwoFrom : {std::size_t{64}, kSortInPartsFrom}) {
    Roster roster(ClassRoster(names));
    std::raise(SIGINT);
    EXPECT_THROW(SortRoster(roster, kSortKeys[kName], true, inTwoFrom), Interrupted);
    EXPECT_EQ(Names(roster.ToStudents()), names);
  }
}
#endif

}  // namespace
