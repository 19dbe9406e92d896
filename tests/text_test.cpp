// Text conversions: reading a number out of a query, lowering, score
// formatting and padding by display columns.
#include "core/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/queries.h"

namespace {

TEST(TextTest, ToDoubleReadsTheNumberAtTheStart) {
  struct Case {
    const char* text;
    double number;  // NaN: no number can be read
  };
  const double none = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"85", 85},    {"   85", 85}, {"85abc", 85}, {"-3.5", -3.5},  {"1e2", 100},
      {"0x10", 0},   {"085", 85},   {"+85", 85},   {"90.0", 90},    {"", none},
      {"abc", none}, {"-", none},   {".", none},   {"1e400", none}, {"inf", none},
  };
  for (const Case& c : cases) {
    double read = toDouble(c.text);
    if (std::isnan(c.number)) {
      EXPECT_TRUE(std::isnan(read)) << c.text;
    } else {
      EXPECT_EQ(read, c.number) << c.text;
    }
  }
}

TEST(TextTest, ToLowerLowersAsciiCapitalsOnly) {
  EXPECT_EQ(ToLower("AbC-12"), "abc-12");
  EXPECT_EQ(ToLower("\xD5\xC5Z\xC8\xFD"), "\xD5\xC5z\xC8\xFD");  // GBK bytes stay
  EXPECT_EQ(ToLower(""), "");
}

TEST(TextTest, ScoresPrintAsAStreamWritesADouble) {
  struct Case {
    double score;
    const char* text;
  };
  const Case cases[] = {{90, "90"},
                        {92.5, "92.5"},
                        {100, "100"},
                        {85.25, "85.25"},
                        {1e6, "1e+06"},
                        {250.0 / 3, "83.3333"},
                        {66.666666, "66.6667"},
                        {0.0001, "0.0001"},
                        {0.00001, "1e-05"},
                        {123456.7, "123457"},
                        {std::numeric_limits<double>::quiet_NaN(), "NaN"}};
  for (const Case& c : cases) EXPECT_EQ(FormatScore(c.score), c.text) << c.score;
}

// Every way of writing a score agrees with printf's %g on tenths (the fast
// path), on their neighbours, and on doubles of every magnitude.
TEST(TextTest, ScoresAgreeWithPrintfEverywhere) {
  auto check = [](double score) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%g", score);
    ASSERT_EQ(FormatScore(score), expected) << score;
  };
  for (int tenths = 0; tenths <= 200000; ++tenths) check(tenths / 10.0);
  for (double score : {99999.9, 99999.95, 100000.0, 999999.0, 1234567.0, 0.05, 0.0001, 1e-5, -0.0,
                       -5.0, -85.5, 1e308, 5e-324, 72.25, 83.3333333}) {
    check(score);
    check(std::nextafter(score, 1e9));
    check(std::nextafter(score, -1e9));
  }
  unsigned long long bits = 88172645463325252ULL;
  for (int i = 0; i < 200000; ++i) {
    bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
    double score = std::bit_cast<double>(bits);
    if (!std::isnan(score)) check(score);
    check(static_cast<double>(bits % 10000000) / 100.0);
  }
}

TEST(TextTest, PaddingCountsDisplayColumns) {
  struct Case {
    const char* text;
    std::size_t columns;
  };
  const Case cases[] = {
      {"Alice", 5},
      {"\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E", 6},  // three wide UTF-8 characters
      {"\xD5\xC5\xC8\xFD", 4},                      // GBK bytes: one column each
      {"e\xCC\x81", 1},                             // a combining accent takes none
      {"\xE7\x8E", 2},                              // a cut sequence: bytes
      {"\xC0\xAF", 2},                              // an overlong form: bytes
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.columns) << c.text;

  std::string out;
  AppendPadded(out, "\xE5\xBC\xA0\xE4\xBC\x9F", 6, Adjust::Right);
  AppendPadded(out, "|", 1, Adjust::Left);
  AppendPadded(out, "ab", 4, Adjust::Left);
  AppendPadded(out, "toolong", 3, Adjust::Right);
  EXPECT_EQ(out, "  \xE5\xBC\xA0\xE4\xBC\x9F|ab  toolong");
}

// A GBK terminal: 郑伟's bytes are also UTF-8 (a zero-width mark and a Greek
// letter), yet take a column a byte; characters are whole pairs (or the
// four bytes of GB18030), never a lone lead byte.
TEST(TextTest, DoubleByteTextTakesAColumnAByteAndWholeCharacters) {
  const std::string zheng = "\xD6\xA3\xCE\xB0";  // 郑伟 in GBK
  EXPECT_EQ(DisplayWidth(zheng), 1u);
  EXPECT_EQ(ColumnsIn(zheng, Encoding::DoubleByte), 4u);
  std::string out;
  AppendPadded(out, zheng, 6, Adjust::Left, ControlBytes::Written, Encoding::DoubleByte);
  AppendPadded(out, zheng, 6, Adjust::Left, ControlBytes::Shown, Encoding::DoubleByte);
  EXPECT_EQ(out, zheng + "  " + zheng + "  ");

  struct Case {
    const char* text;
    Encoding encoding;
    std::size_t length;
  };
  const Case cases[] = {
      {"a\xA3", Encoding::DoubleByte, 1},
      {"\xA3\xBA"
       "0%",
       Encoding::DoubleByte, 2},                      // ：
      {"\xA3", Encoding::DoubleByte, 1},              // a lead byte at the end
      {"\x81\x30\x81\x30", Encoding::DoubleByte, 4},  // GB18030's four bytes
      {"\x81\x30x", Encoding::DoubleByte, 1},
      {"\xEF\xBC\x9A", Encoding::Utf8, 3},  // ：
      {"\xEF\xBC", Encoding::Utf8, 1},      // a cut sequence
  };
  for (const Case& c : cases) EXPECT_EQ(CharacterLength(c.text, c.encoding), c.length) << c.text;
}

// What a terminal is sent in place of the control characters of data: every
// one visible, everything else as it was.
TEST(TextTest, ControlCharactersAreShownVisibly) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"Alice", "Alice"},
      {"\x1b[2J", "^[[2J"},
      {"\x1b]0;x\x07", "^[]0;x^G"},
      {std::string("a\0b", 3), "a^@b"},
      {"\t\r\n\x1f\x7f", "^I^M^J^_^?"},
      {"\xE6\x9D\x8E\xE9\x9B\xB7", "\xE6\x9D\x8E\xE9\x9B\xB7"},  // Chinese stays
      {"\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},                  // so do U+00A0 and U+00E9
      {"\xC2", "\xC2"},                                          // a cut sequence too
#ifdef _WIN32
      {"\xC2\x9B", "\xC2\x9B"},  // a GBK character
#else
      {"\xC2\x9BJ", "<U+009B>J"},  // C1 controls in UTF-8: CSI J clears the screen
      {"\xC2\x80\xC2\x9F", "<U+0080><U+009F>"},
#endif
  };
  for (const Case& c : cases) {
    std::string shown;
    AppendShown(shown, c.text);
    EXPECT_EQ(shown, c.shown) << c.text;
    EXPECT_EQ(HasControlCharacters(c.text), shown != c.text) << c.text;
    EXPECT_EQ(IsPrintableAscii(c.text), c.text == "Alice") << c.text;
  }

  // Padding counts the columns of what is shown; written as they are,
  // control bytes count a column each, as before.
  std::string out;
  AppendPadded(out, "\x1b[2J", 8, Adjust::Left, ControlBytes::Shown);
  AppendPadded(out, "|", 1, Adjust::Left, ControlBytes::Shown);
  AppendPadded(out, "\xE6\x9D\x8E\x07", 6, Adjust::Right, ControlBytes::Shown);
  AppendPadded(out, "|\x1b[2J", 8, Adjust::Left);
  AppendPadded(out, "|", 1, Adjust::Left);
  EXPECT_EQ(out, "^[[2J   |  \xE6\x9D\x8E^G|\x1b[2J   |");
}

// A field of up to 16 bytes takes a short way (two words, checked at once
// for ASCII or printable ASCII); it pads exactly as the long way does,
// wherever a byte that is not printable ASCII stands: first, in the middle,
// last, at the edges of the 8-byte and 4-byte halves, and in fields just
// longer than the short way takes.
TEST(TextTest, ShortFieldsPadAsLongOnesDo) {
  const std::string specials[] = {"\xC3\xA9",      // 1 column in 2 bytes
                                  "\xE7\x8E\x8B",  // 2 columns in 3 bytes
                                  "\x1b",
                                  "\x7f",
                                  "\x1f",
                                  "\x80",
                                  "\xFF",
                                  " ",
                                  "~",
                                  "\xC2\x9B",  // a C1 control in UTF-8
                                  std::string(1, '\0')};
  std::vector<std::string> texts;
  for (std::size_t size = 0; size <= 18; ++size) {
    const std::string plain(size, 'a');
    texts.push_back(plain);
    for (const std::string& special : specials) {
      for (std::size_t at : {std::size_t{0}, size / 2, size > 0 ? size - 1 : 0, std::size_t{3},
                             std::size_t{4}, std::size_t{7}, std::size_t{8}}) {
        if (at + special.size() > size) continue;
        std::string text = plain;
        text.replace(at, special.size(), special);
        texts.push_back(text);
      }
    }
  }
  for (const std::string& text : texts) {
    for (ControlBytes controls : {ControlBytes::Written, ControlBytes::Shown}) {
      for (Encoding encoding : {Encoding::Utf8, Encoding::DoubleByte}) {
        std::string shown = text;
        if (controls == ControlBytes::Shown && HasControlCharacters(text)) {
          shown.clear();
          AppendShown(shown, text);
        }
        const std::size_t columns =
            encoding == Encoding::Utf8 ? DisplayWidthOfNonAscii(shown) : shown.size();
        for (std::size_t width : {0, 1, 5, 8, 12, 15, 16, 17}) {
          for (Adjust adjust : {Adjust::Left, Adjust::Right}) {
            const std::string padding(columns < width ? width - columns : 0, ' ');
            const std::string expected =
                adjust == Adjust::Left ? "<" + shown + padding : "<" + padding + shown;
            std::string out = "<";
            AppendPadded(out, text, width, adjust, controls, encoding);
            ASSERT_EQ(out, expected) << text << " " << width;
            TextBuffer buffer;
            buffer += '<';
            {
              LineBuilder line(buffer, LineBuilder::Room(text, width, controls));
              if (controls == ControlBytes::Shown) {
                encoding == Encoding::Utf8
                    ? line.Padded<ControlBytes::Shown>(text, width, adjust)
                    : line.Padded<ControlBytes::Shown, Encoding::DoubleByte>(text, width, adjust);
              } else {
                encoding == Encoding::Utf8
                    ? line.Padded(text, width, adjust)
                    : line.Padded<ControlBytes::Written, Encoding::DoubleByte>(text, width, adjust);
              }
            }
            ASSERT_EQ(buffer.view(), expected) << text << " " << width;
          }
        }
      }
    }
  }
}

// A text buffer keeps what was written through its room as it grows, and
// its memory when cleared.
TEST(TextTest, TextBufferGrowsKeepingItsText) {
  TextBuffer buffer;
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    const std::string piece = std::to_string(i) + ",";
    if (i % 2 == 0) {
      buffer += piece;
    } else {
      char* at = buffer.Room(100);
      std::copy(piece.begin(), piece.end(), at);
      buffer.Commit(at + piece.size());
    }
    expected += piece;
  }
  EXPECT_EQ(buffer.view(), expected);
  const std::size_t capacity = buffer.capacity();
  EXPECT_LT(capacity, 4 * expected.size());
  buffer.clear();
  EXPECT_TRUE(buffer.empty());
  buffer += "x";
  EXPECT_EQ(std::string_view(buffer), "x");
  EXPECT_EQ(buffer.capacity(), capacity);
}

}  // namespace
