// Byte-level text helpers shared by the record, the console layer and the
// roster file: the decimal number form, score formatting, padding by display
// columns, control characters in visible form, and ASCII case folding.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// Feeds characters one at a time and tells how long the longest start of the
// text is that has the form of a decimal number: an optional sign, digits
// with an optional point and fraction (at least one digit in all), and an
// optional exponent (e or E, an optional sign, digits). No inf, nan or hex.
class DecimalScanner {
 public:
  // Returns false when c cannot continue any number; the caller stops there.
  bool Feed(char c);
  // Length of the longest complete number among the characters fed so far.
  std::size_t acceptedLength() const { return accepted_; }

 private:
  enum class State {
    Start,
    Sign,
    Integer,
    PointFirst,
    Fraction,
    Exponent,
    ExponentSign,
    ExponentDigits
  };
  State state_ = State::Start;
  std::size_t fed_ = 0;
  std::size_t accepted_ = 0;
};

// Converts a complete decimal number (as DecimalScanner accepts it) to a
// double. Empty when the value is out of a double's range.
std::optional<double> ParseDecimal(std::string_view number);

// Reads the number that starts text after leading white space; empty when
// none does or it is out of range. What follows the number is ignored.
std::optional<double> ReadLeadingNumber(std::string_view text);

// True for the white space that separates answers and file fields.
inline bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// True when text, with ASCII capitals lowered, equals lowered (already lower).
bool EqualsLowered(std::string_view text, std::string_view lowered);

// A piece of a bad value for a warning, in double quotes: its first
// kExcerptBytes bytes, and "..." after them when there are more, so that a
// long value does not flood the screen.
inline constexpr std::size_t kExcerptBytes = 24;
std::string QuotedExcerpt(std::string_view text);

// Appends a score as a C++ stream writes a double by default: general
// notation, 6 significant digits (90, 92.5, 1e+06, 83.3333). A value that is
// not a number is written NaN on every platform.
void AppendScore(std::string& out, double score);
// The same into a buffer of at least 32 bytes; returns the end.
char* WriteScore(char* out, double score);
std::string FormatScore(double score);

// Columns the text takes on a terminal: a well-formed UTF-8 sequence counts
// its code point's width from the Unicode Character Database (2 for wide and
// full-width characters and emoji, 0 for combining marks and format
// characters; see tools/gen_widths.py), any other byte 1.
std::size_t DisplayWidthOfNonAscii(std::string_view text);
inline std::size_t DisplayWidth(std::string_view text) {
  // ASCII text, the common case, takes a column a byte.
  unsigned char seen = 0;
  for (char c : text) seen |= static_cast<unsigned char>(c);
  return seen < 0x80 ? text.size() : DisplayWidthOfNonAscii(text);
}

// How a terminal's encoding lays text out in columns. UTF-8 (and the C
// locale): by the display width above. A double-byte encoding (GBK,
// GB18030), whose bytes the display width would misread as UTF-8 where a
// pair of them happens to form a sequence: a column a byte, as each of its
// characters is one byte and one column, or two bytes and two columns.
enum class Encoding { Utf8, DoubleByte };

// Columns the text takes on a terminal of encoding.
inline std::size_t ColumnsIn(std::string_view text, Encoding encoding) {
  return encoding == Encoding::Utf8 ? DisplayWidth(text) : text.size();
}

// Length of the well-formed UTF-8 sequence of two to four bytes at text[i]
// and its code point, or 0 when the bytes there form none (an ASCII byte
// included).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp);

// The bytes of the character that begins text, which is not empty, in
// encoding: a well-formed sequence, or one byte.
std::size_t CharacterLength(std::string_view text, Encoding encoding = Encoding::Utf8);

// How the control characters of data and answers are written: as they are
// (a file or a pipe gets the bytes unchanged), or shown in a visible form,
// for a terminal, which would obey them.
enum class ControlBytes { Written, Shown };

// True when text holds a control character: a byte 0x00-0x1F or 0x7F, or a
// C1 control U+0080-U+009F in UTF-8 (not on Windows, whose texts are GBK,
// where those bytes are Chinese characters).
bool HasControlCharacters(std::string_view text);
// Appends text with every control character in a visible form: caret
// notation for the bytes (^[ for ESC, ^I for tab, ^? for DEL, ^@ for NUL),
// <U+009B> and the like for C1 controls. Other bytes are copied.
void AppendShown(std::string& out, std::string_view text);
// The most bytes that AppendShown writes for each byte of text.
inline constexpr std::size_t kShownGrowth = 4;

// True when every byte is printable ASCII, 0x20 to 0x7E: such text is its
// own visible form and takes a column a byte.
inline bool IsPrintableAscii(std::string_view text) {
  unsigned char outside = 0;
  for (char c : text) outside |= static_cast<unsigned char>(c - 0x20) > 0x5E;
  return outside == 0;
}

enum class Adjust { Left, Right };

// Appends text padded with spaces to width display columns; longer text is
// written whole. Shown control characters are padded as the columns of
// their visible form.
// Columns are counted as encoding lays them out.
void AppendPadded(std::string& out, std::string_view text, std::size_t width, Adjust adjust,
                  ControlBytes controls = ControlBytes::Written,
                  Encoding encoding = Encoding::Utf8);
// Appends text that takes columns columns, known otherwise than by its
// display width, padded with spaces to width.
void AppendPaddedAs(std::string& out, std::string_view text, std::size_t columns, std::size_t width,
                    Adjust adjust);

// Builds one line straight into the end of a string: room for the longest
// the line can be is made once, then the pieces are copied in without
// further checks. The string is cut to what was written when the builder ends.
class LineBuilder {
 public:
  LineBuilder(std::string& out, std::size_t room);
  ~LineBuilder() { out_.resize(static_cast<std::size_t>(end_ - out_.data())); }
  LineBuilder(const LineBuilder&) = delete;
  LineBuilder& operator=(const LineBuilder&) = delete;

  // Room that Padded needs for text in a field of width.
  static std::size_t Room(std::string_view text, std::size_t width,
                          ControlBytes controls = ControlBytes::Written) {
    return text.size() * (controls == ControlBytes::Shown ? kShownGrowth : 1) + width;
  }
  static constexpr std::size_t kScoreRoom = 32;

  void Text(std::string_view text) {
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
  }
  void Char(char c) { *end_++ = c; }
  // Text padded to width columns, as encoding lays them out. Shown control
  // characters cost nothing while the text is printable ASCII: one pass
  // over it tells so.
  template <ControlBytes controls = ControlBytes::Written, Encoding encoding = Encoding::Utf8>
  void Padded(std::string_view text, std::size_t width, Adjust adjust) {
    if constexpr (controls == ControlBytes::Shown) {
      if (!IsPrintableAscii(text)) {
        PaddedShown(text, width, adjust, encoding);
        return;
      }
      Put(text, text.size(), width, adjust);
    } else {
      Put(text, ColumnsIn(text, encoding), width, adjust);
    }
  }
  // Text that takes columns columns, known otherwise, padded to width.
  void PaddedAs(std::string_view text, std::size_t columns, std::size_t width, Adjust adjust) {
    Put(text, columns, width, adjust);
  }
  void Score(double score);

 private:
  void Put(std::string_view text, std::size_t columns, std::size_t width, Adjust adjust) {
    std::size_t padding = columns < width ? width - columns : 0;
    if (adjust == Adjust::Right) Spaces(padding);
    Text(text);
    if (adjust == Adjust::Left) Spaces(padding);
  }
  // Text that is not printable ASCII, its control characters shown.
  void PaddedShown(std::string_view text, std::size_t width, Adjust adjust, Encoding encoding);

  // Padding is short: a fixed run of spaces is stored (the room has a
  // little to spare for it) and only the count wanted is kept.
  static constexpr std::size_t kSpareRoom = 16;
  void Spaces(std::size_t count) {
    if (count <= kSpareRoom) {
      std::memset(end_, ' ', kSpareRoom);
    } else {
      std::memset(end_, ' ', count);
    }
    end_ += count;
  }

  std::string& out_;
  char* end_;
};
