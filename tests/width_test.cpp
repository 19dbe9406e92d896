// Display widths of single code points: each rule of the generated table,
// and the whole table against the C library's wcwidth where it has one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/text.h"
#include "core/width_table.h"

#ifdef __GLIBC__
#include <locale.h>
#include <wchar.h>
#endif

namespace {

std::string Utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

TEST(WidthTest, EachRuleOfTheTable) {
  struct Case {
    char32_t cp;
    std::size_t columns;
    const char* what;
  };
  const Case cases[] = {
      {0x00E9, 1, "precomposed e with acute"},
      {0x0301, 0, "combining acute accent (Mn)"},
      {0x064E, 0, "Arabic fatha (Mn)"},
      {0x20DD, 0, "combining enclosing circle (Me)"},
      {0x200B, 0, "zero width space (Cf)"},
      {0xE0041, 0, "tag letter A (Cf)"},
      {0xE0100, 0, "variation selector 17 (Mn)"},
      {0x00AD, 1, "soft hyphen: a format character that is drawn"},
      {0x0600, 1, "Arabic number sign: a prepended concatenation mark"},
      {0x0940, 1, "Devanagari vowel sign ii: a spacing mark (Mc)"},
      {0x1100, 2, "Hangul Jamo initial consonant"},
      {0x1161, 0, "Hangul Jamo medial vowel"},
      {0x11AB, 0, "Hangul Jamo final consonant"},
      {0xD7B0, 0, "Hangul Jamo Extended-B medial vowel"},
      {0xA960, 2, "Hangul Jamo Extended-A initial consonant"},
      {0xAC00, 2, "Hangul syllable"},
      {0x4E00, 2, "CJK ideograph"},
      {0x20BB7, 2, "CJK Extension B ideograph"},
      {0x3FFFD, 2, "unassigned in plane 3: ideographs by default"},
      {0xFF21, 2, "fullwidth Latin capital A"},
      {0xFF61, 1, "halfwidth ideographic full stop"},
      {0x17000, 2, "Tangut ideograph"},
      {0x1F680, 2, "rocket: emoji presentation"},
      {0x2648, 2, "Aries: emoji presentation"},
      {0x1F5A5, 1, "desktop computer: text presentation"},
      {0x2460, 1, "circled digit one: East Asian Ambiguous"},
      {0x3248, 1, "circled number ten on black square: Ambiguous"},
      {0x4DC0, 2, "Yijing hexagram"},
      {0x1F1E8, 1, "regional indicator: half of a flag"},
      {0x0085, 1, "a C1 control, counted as one byte would be"},
      {0x0378, 1, "unassigned outside the ideographs"},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayWidth(Utf8(c.cp)), c.columns) << c.what;
}

#ifdef __GLIBC__

std::string Hex(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

// A range where the program's width differs from wcwidth in C.UTF-8 on
// purpose, and why the program's is the better one for a terminal.
struct Difference {
  char32_t first, last;
  int theirs;  // -1: wcwidth gives no width
  std::size_t ours;
  const char* why;
};

// The C library here (glibc 2.36) follows Unicode 14.0; the table follows
// kWidthUnicodeVersion. The characters new in 15.0 that are not one column
// wide are listed; the one-column ones fall under the rule in the test.
const char* const kNewIn15 = "new in Unicode 15.0, unknown to the C library";
const Difference kDifferences[] = {
    {0x0000, 0x0000, 0, 1, "ASCII takes a column a byte, controls too: the fast path stays"},
    {0x3248, 0x324F, 2, 1, "East Asian Ambiguous, narrow like every other Ambiguous one"},
    {0xFA6E, 0xFAFF, -1, 2, "unassigned CJK compatibility ideographs: wide by default"},
    {0x2A6E0, 0x2FFFD, -1, 2, "unassigned in plane 2: ideographs by default"},
    {0x3134B, 0x3FFFD, -1, 2, "Extension H (new in 15.0) and unassigned in plane 3: ideographs"},
    {0x0ECE, 0x0ECE, -1, 0, kNewIn15},
    {0x10EFD, 0x10EFF, -1, 0, kNewIn15},
    {0x11241, 0x11241, -1, 0, kNewIn15},
    {0x11F00, 0x11F01, -1, 0, kNewIn15},
    {0x11F36, 0x11F3A, -1, 0, kNewIn15},
    {0x11F40, 0x11F40, -1, 0, kNewIn15},
    {0x11F42, 0x11F42, -1, 0, kNewIn15},
    {0x13439, 0x13440, -1, 0, kNewIn15},
    {0x13447, 0x13455, -1, 0, kNewIn15},
    {0x1E08F, 0x1E08F, -1, 0, kNewIn15},
    {0x1E4EC, 0x1E4EF, -1, 0, kNewIn15},
    {0x1B132, 0x1B132, -1, 2, kNewIn15},
    {0x1B155, 0x1B155, -1, 2, kNewIn15},
    {0x1F6DC, 0x1F6DC, -1, 2, kNewIn15},
    {0x1FA75, 0x1FA77, -1, 2, kNewIn15},
    {0x1FA87, 0x1FA88, -1, 2, kNewIn15},
    {0x1FAAD, 0x1FABD, -1, 2, kNewIn15},
    {0x1FABF, 0x1FABF, -1, 2, kNewIn15},
    {0x1FACE, 0x1FADB, -1, 2, kNewIn15},
    {0x1FAE8, 0x1FAE8, -1, 2, kNewIn15},
    {0x1FAF7, 0x1FAF8, -1, 2, kNewIn15},
};

// True when the program's width of cp may differ from the C library's.
bool Explained(char32_t cp, int theirs, std::size_t ours) {
  // The C library gives no width to controls and to code points it does not
  // know; the program counts them a column, as it counts a byte that is not
  // UTF-8, so that padding stays defined and a newer character still fits.
  if (theirs == -1 && ours == 1) return true;
  for (const Difference& d : kDifferences) {
    if (cp >= d.first && cp <= d.last) return d.theirs == theirs && d.ours == ours;
  }
  return false;
}

TEST(WidthTest, AgreesWithTheCLibraryExceptWhereListed) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (utf8 == locale_t{}) GTEST_SKIP() << "the C.UTF-8 locale is missing: wcwidth has no widths";
  locale_t previous = uselocale(utf8);
  std::string unexplained;
  int count = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;  // surrogates have no UTF-8 form
    int theirs = wcwidth(static_cast<wchar_t>(cp));
    std::size_t ours = DisplayWidth(Utf8(cp));
    if (static_cast<int>(ours) == theirs || Explained(cp, theirs, ours)) continue;
    if (++count <= 20) {
      unexplained += Hex(cp) + ": wcwidth " + std::to_string(theirs) + ", program " +
                     std::to_string(ours) + "\n";
    }
  }
  uselocale(previous);
  freelocale(utf8);
  EXPECT_EQ(count, 0) << unexplained << "The table follows Unicode " << kWidthUnicodeVersion
                      << "; a C library of a newer version may need `make widths` with its "
                         "Unicode Character Database, or new lines in kDifferences.";
}

#else

TEST(WidthTest, AgreesWithTheCLibraryExceptWhereListed) {
  GTEST_SKIP() << "the reference widths are the GNU C library's wcwidth";
}

#endif

}  // namespace
