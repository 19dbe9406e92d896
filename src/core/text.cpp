/*
 * Scans and parses decimal numbers, writes scores, decodes and measures text, and pads it into
 * columns, with control characters made visible on request. ReadLeadingNumber lets a
 * DecimalScanner find the longest complete number and hands just that part to ParseDecimal. Column
 * counts of UTF-8 text rest on DecodeUtf8, which takes well-formed sequences only; a byte it
 * refuses counts as one column. The padding functions give a LineBuilder its room up front, then
 * write the text and its padding through it.
 */
#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <system_error>
#include <utility>

#include "core/width_table.h"
#include "platform/conventions.h"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// Moves the state machine on by one character, or returns false when c cannot continue the number;
// a refused character changes neither the state nor the counts.
bool DecimalScanner::Feed(char c) {
  switch (state_) {
    case State::Start:
      if (c == '+' || c == '-')
        state_ = State::Sign;
      else if (IsDigit(c))
        state_ = State::Integer;
      else if (c == '.')
        state_ = State::PointFirst;
      else
        return false;
      break;
    case State::Sign:
      if (IsDigit(c))
        state_ = State::Integer;
      else if (c == '.')
        state_ = State::PointFirst;
      else
        return false;
      break;
    case State::Integer:
      if (IsDigit(c)) break;
      if (c == '.')
        state_ = State::Fraction;
      else if (c == 'e' || c == 'E')
        state_ = State::Exponent;
      else
        return false;
      break;
    case State::PointFirst:  // a point with no digit before it needs one after it
      if (IsDigit(c))
        state_ = State::Fraction;
      else
        return false;
      break;
    case State::Fraction:
      if (IsDigit(c)) break;
      if (c == 'e' || c == 'E')
        state_ = State::Exponent;
      else
        return false;
      break;
    case State::Exponent:
      if (c == '+' || c == '-')
        state_ = State::ExponentSign;
      else if (IsDigit(c))
        state_ = State::ExponentDigits;
      else
        return false;
      break;
    case State::ExponentSign:
      if (IsDigit(c))
        state_ = State::ExponentDigits;
      else
        return false;
      break;
    case State::ExponentDigits:
      if (!IsDigit(c)) return false;
      break;
  }
  ++fed_;
  // Only these states end a complete number, so accepted_ can lag behind fed_. For "1e+x" the 1 is
  // accepted, the e and the + are only fed, and the x is refused: the accepted length stays 1.
  // "12." is accepted whole, a lone "." not at all.
  if (state_ == State::Integer || state_ == State::Fraction || state_ == State::ExponentDigits) {
    accepted_ = fed_;
  }
  return true;
}

std::optional<double> ParseDecimal(std::string_view number) {
  bool negative = false;
  // std::from_chars takes no leading plus, so the sign is taken off here and a minus is applied to
  // the result.
  if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
    negative = number.front() == '-';
    number.remove_prefix(1);
  }
  double value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // An empty number, characters left over and a value outside the range of a double, such as
  // 1e999, all give no value.
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<double> ReadLeadingNumber(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsSpace(text[start])) ++start;
  DecimalScanner scanner;
  // The body is empty because the scanner itself remembers how far a complete number reached: "
  // 85.5e" skips two spaces, feeds five characters, accepts four and reads as 85.5.
  for (std::size_t i = start; i < text.size() && scanner.Feed(text[i]); ++i) {
  }
  if (scanner.acceptedLength() == 0) return std::nullopt;
  return ParseDecimal(text.substr(start, scanner.acceptedLength()));
}

// Only text is lowered, so lowered must already be in lower case: a capital in it would match
// nothing.
bool EqualsLowered(std::string_view text, std::string_view lowered) {
  if (text.size() != lowered.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (LowerAscii(text[i]) != lowered[i]) return false;
  }
  return true;
}

// Six significant digits at most, so 1234567 comes out as 1.23457e+06. NaN is spelt here, so that
// its spelling does not depend on the library or on its sign bit. The caller provides at least 32
// bytes at out; the return value is the end of what was written.
char* WriteScoreInGeneral(char* out, double score) {
  if (std::isnan(score)) return std::copy_n("NaN", 3, out);
  return std::to_chars(out, out + 32, score, std::chars_format::general, 6).ptr;
}

void AppendScore(std::string& out, double score) {
  char buffer[32];
  out.append(buffer, WriteScore(buffer, score));
}

void AppendScore(TextBuffer& out, double score) {
  out.Commit(WriteScore(out.Room(32), score));
}

std::string FormatScore(double score) {
  std::string text;
  AppendScore(text, score);
  return text;
}

namespace {

// Columns that a code point takes on a terminal: 0, 1 or 2, from the
// generated two-stage table (2 bits a code point, 32 to a word).
unsigned CodePointWidth(char32_t cp) {
  constexpr char32_t kBlockMask = (char32_t{1} << kWidthBlockBits) - 1;
  constexpr unsigned kPerWord = 32;
  // The high bits of cp choose a block and the low bits a place in it. Offset 40, for example,
  // lies in word 1 of its block, at bit 16 (40 % 32 * 2). The lookup has no range check: cp must
  // be a valid code point, as DecodeUtf8 ensures.
  const char32_t offset = cp & kBlockMask;
  const std::uint64_t word = kWidthBits[kWidthBlock[cp >> kWidthBlockBits]][offset / kPerWord];
  return static_cast<unsigned>(word >> (offset % kPerWord * 2)) & 3;
}

}  // namespace

// Returns the length in bytes of the character at text[i], or 0 if none is well formed there; cp
// then holds nothing usable. The index i must lie inside text. ASCII bytes also give 0, so callers
// deal with them first.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  std::size_t length;
  char32_t min;
  // C0 and C1 could only begin overlong forms, and F5 and above only values past U+10FFFF, so they
  // are refused as lead bytes.
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, cp = lead & 0x1F, min = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, cp = lead & 0x0F, min = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, cp = lead & 0x07, min = 0x10000;
  else
    return 0;
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // The minimum catches overlong forms: E0 80 AF decodes to 0x2F, far below the 0x800 that three
  // bytes are for. Surrogates are refused as well.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

std::size_t DisplayWidthOfNonAscii(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    // An ASCII byte is given length 0 so that it shares the path of a malformed byte: one column,
    // one byte forward.
    std::size_t length = static_cast<unsigned char>(text[i]) < 0x80 ? 0 : DecodeUtf8(text, i, cp);
    if (length == 0) {
      ++columns;
      ++i;
      continue;
    }
    columns += CodePointWidth(cp);
    i += length;
  }
  return columns;
}

// Never returns 0, so a caller that steps by it always moves on, even through malformed bytes. The
// text must not be empty, as its first byte is read unchecked.
std::size_t CharacterLength(std::string_view text, Encoding encoding) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  if (byte(0) < 0x80) return 1;
  if (encoding == Encoding::Utf8) {
    char32_t cp;
    const std::size_t length = DecodeUtf8(text, 0, cp);
    return length == 0 ? 1 : length;
  }
  // GBK: a lead byte 81-FE and a trail byte 40-FE but 7F; GB18030 also has
  // four bytes, lead, a digit, lead, a digit.
  if (byte(0) == 0xFF || text.size() < 2) return 1;
  if (byte(1) >= 0x40 && byte(1) != 0x7F && byte(1) != 0xFF) return 2;
  // No clash with the two-byte form above is possible: the digits 30 to 39 lie below its lowest
  // trail byte, 40.
  if (text.size() >= 4 && byte(1) >= 0x30 && byte(1) <= 0x39 && byte(2) >= 0x81 &&
      byte(2) != 0xFF && byte(3) >= 0x30 && byte(3) <= 0x39) {
    return 4;
  }
  return 1;
}

namespace {

bool IsControlByte(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// True when a C1 control, U+0080 to U+009F, starts at text[i]: in UTF-8 the
// bytes C2 80 to C2 9F, where texts can hold them (in GBK those two bytes
// are a Chinese character).
bool IsC1ControlAt(std::string_view text, std::size_t i) {
  return platform::kTextsHoldC1Controls && static_cast<unsigned char>(text[i]) == 0xC2 &&
         i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

}  // namespace

bool HasControlCharacters(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsControlByte(static_cast<unsigned char>(text[i])) || IsC1ControlAt(text, i)) return true;
  }
  return false;
}

void AppendShown(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsControlByte(c)) {
      // ^@ to ^_ for 0x00 to 0x1F, ^? for 0x7F: the byte with bit 6 flipped.
      out += '^';
      out += static_cast<char>(c ^ 0x40);
    } else if (IsC1ControlAt(text, i)) {
      // The increment consumes the second byte of the pair, whose value equals the code point: C2
      // 85 becomes <U+0085>.
      const auto code = static_cast<unsigned char>(text[++i]);
      out += "<U+00";
      out += kHex[code >> 4];
      out += kHex[code & 0xF];
      out += '>';
    } else {
      out += text[i];
    }
  }
}

void AppendPadded(std::string& out, std::string_view text, std::size_t width, Adjust adjust,
                  ControlBytes controls, Encoding encoding) {
  // The room depends on controls, because a control character shown takes more bytes than it
  // replaces.
  LineBuilder line(out, LineBuilder::Room(text, width, controls));
  const bool utf8 = encoding == Encoding::Utf8;
  if (controls == ControlBytes::Shown) {
    utf8 ? line.Padded<ControlBytes::Shown>(text, width, adjust)
         : line.Padded<ControlBytes::Shown, Encoding::DoubleByte>(text, width, adjust);
  } else {
    utf8 ? line.Padded(text, width, adjust)
         : line.Padded<ControlBytes::Written, Encoding::DoubleByte>(text, width, adjust);
  }
}

void AppendPaddedAs(std::string& out, std::string_view text, std::size_t columns, std::size_t width,
                    Adjust adjust) {
  LineBuilder line(out, text.size() + width);
  line.PaddedAs(text, columns, width, adjust);
}

void LineBuilder::PaddedShown(std::string_view text, std::size_t width, Adjust adjust,
                              Encoding encoding) {
  // Text without control characters, the usual case, is put as it stands and needs no temporary
  // string.
  if (!HasControlCharacters(text)) {
    Put(text, ColumnsIn(text, encoding), width, adjust);
    return;
  }
  std::string shown;
  AppendShown(shown, text);
  // The columns are counted on the shown form, since ^A takes two columns where the raw byte is a
  // single one.
  Put(shown, ColumnsIn(shown, encoding), width, adjust);
}

LineBuilder::LineBuilder(std::string& out, std::size_t room) : string_(&out) {
  std::size_t start = out.size();
  out.resize(start + room + kSpareRoom);
  // Taken after the resize, which may move the string's bytes. For the same reason nothing else
  // may grow out while the builder is writing through end_.
  end_ = out.data() + start;
}

void TextBuffer::Grow(std::size_t bytes) {
  // Doubling keeps the number of copies low as the buffer grows; the other operand covers an empty
  // buffer and large requests. With size 10, capacity 16 and 50 bytes wanted, the new capacity is
  // 60, not 32.
  Reallocate(std::max(size_ + bytes, capacity_ * 2));
}

// The capacity must be at least size_. Pointers into the old block, such as those from Room, are
// invalid afterwards.
void TextBuffer::Reallocate(std::size_t capacity) {
  auto grown = std::make_unique_for_overwrite<char[]>(capacity);
  // The test keeps memcpy from being called with a null source while the buffer has no block yet.
  if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  capacity_ = capacity;
}

std::string QuotedExcerpt(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(text.substr(0, kExcerptBytes));
  // A text of exactly kExcerptBytes bytes is quoted whole and gets no dots.
  if (text.size() > kExcerptBytes) quoted += "...";
  return quoted + "\"";
}
