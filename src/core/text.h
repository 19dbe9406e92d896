// Byte-level text helpers shared by the record, the console layer and the
// roster file: the decimal number form, score formatting, padding by display
// columns, control characters in visible form, and ASCII case folding.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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
// The way of WriteScore for what its short way does not write.
char* WriteScoreInGeneral(char* out, double score);
// The same into a buffer of at least 32 bytes; returns the end.
[[gnu::always_inline]] inline char* WriteScore(char* out, double score) {
  // Scores are mostly tenths below 100000 (90, 85.5): six significant
  // digits write such a value in full, so its digits can be written
  // directly. The check is exact: score is the double nearest to tenths/10
  // (whichever way a tie of score * 10 was rounded, only the right tenths
  // pass it). Not for NaN, negative scores and -0.
  const double scaled = score * 10;
  if (!(scaled >= 0 && scaled < 1e6)) return WriteScoreInGeneral(out, score);
  const auto tenths = static_cast<std::uint32_t>(scaled + 0.5);
  if (tenths / 10.0 != score || std::signbit(score)) return WriteScoreInGeneral(out, score);
  std::uint32_t whole = tenths / 10;
  const std::uint32_t tenth = tenths % 10;
  const std::size_t digits = whole < 10      ? 1
                             : whole < 100   ? 2
                             : whole < 1000  ? 3
                             : whole < 10000 ? 4
                                             : 5;
  char* end = out + digits;
  do {
    *--end = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  end = out + digits;
  if (tenth != 0) {
    end[0] = '.';
    end[1] = static_cast<char>('0' + tenth);
    end += 2;
  }
  return end;
}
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

// A text built at its end through a pointer, for the pieces of a listing or
// of a file: room is made without being filled (a std::string's resize
// writes every byte it adds), the bytes written are then committed. It grows
// by doubling and keeps its memory when cleared, so that a buffer reused
// from piece to piece soon allocates nothing.
class TextBuffer {
 public:
  TextBuffer() = default;
  TextBuffer(TextBuffer&&) noexcept = default;
  TextBuffer& operator=(TextBuffer&&) noexcept = default;

  // Makes room for at least bytes more after the text; returns where they go.
  char* Room(std::size_t bytes) {
    if (capacity_ - size_ < bytes) Grow(bytes);
    return bytes_.get() + size_;
  }
  // The text now ends at end, within the room made last.
  void Commit(const char* end) { size_ = static_cast<std::size_t>(end - bytes_.get()); }
  void Append(std::string_view text) {
    char* at = Room(text.size());
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    size_ += text.size();
  }
  TextBuffer& operator+=(std::string_view text) {
    Append(text);
    return *this;
  }
  TextBuffer& operator+=(char c) {
    *Room(1) = c;
    ++size_;
    return *this;
  }
  // Makes the capacity at least capacity bytes, as std::string's reserve.
  void reserve(std::size_t capacity) {
    if (capacity > capacity_) Reallocate(capacity);
  }
  void clear() { size_ = 0; }
  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {bytes_.get(), size_}; }
  operator std::string_view() const { return view(); }  // NOLINT: reads as the text it holds

 private:
  void Grow(std::size_t bytes);
  void Reallocate(std::size_t capacity);

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A score as AppendScore writes it, into a text buffer.
void AppendScore(TextBuffer& out, double score);

// Builds one line straight into the end of a string or a text buffer: room
// for the longest the line can be is made once, then the pieces are copied
// in without further checks. The text is cut to what was written when the
// builder ends.
class LineBuilder {
 public:
  LineBuilder(std::string& out, std::size_t room);
  LineBuilder(TextBuffer& out, std::size_t room)
      : buffer_(&out), end_(out.Room(room + kSpareRoom)) {}
  ~LineBuilder() {
    if (buffer_ != nullptr) {
      buffer_->Commit(end_);
    } else {
      string_->resize(static_cast<std::size_t>(end_ - string_->data()));
    }
  }
  LineBuilder(const LineBuilder&) = delete;
  LineBuilder& operator=(const LineBuilder&) = delete;

  // Room that Padded needs for text in a field of width.
  static std::size_t Room(std::string_view text, std::size_t width,
                          ControlBytes controls = ControlBytes::Written) {
    return text.size() * (controls == ControlBytes::Shown ? kShownGrowth : 1) + width;
  }
  static constexpr std::size_t kScoreRoom = 32;

  [[gnu::always_inline]] void Text(std::string_view text) {
    if (text.size() <= kShort) {
      ShortText(text).Store(end_);
    } else {
      std::memcpy(end_, text.data(), text.size());
    }
    end_ += text.size();
  }
  [[gnu::always_inline]] void Char(char c) { *end_++ = c; }
  // Text padded to width columns, as encoding lays them out. Shown control
  // characters cost nothing while the text is printable ASCII. A short
  // field, the common case, is read once into two words, which tell whether
  // it takes a column a byte and are then stored over a run of spaces.
  template <ControlBytes controls = ControlBytes::Written, Encoding encoding = Encoding::Utf8>
  [[gnu::always_inline]] void Padded(std::string_view text, std::size_t width, Adjust adjust) {
    constexpr bool kShown = controls == ControlBytes::Shown;
    if (text.size() <= kShort && width <= kShort) {
      const ShortText words(text, kShown ? ' ' : '\0');
      const bool columnAByte = kShown                       ? words.IsPrintableAscii()
                               : encoding == Encoding::Utf8 ? words.IsAscii()
                                                            : true;
      if (columnAByte) {
        PutShort(words, text.size(), width, adjust);
        return;
      }
    }
    if constexpr (kShown) {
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
  [[gnu::always_inline]] void PaddedAs(std::string_view text, std::size_t columns,
                                       std::size_t width, Adjust adjust) {
    if (text.size() <= kShort && width <= kShort && columns == text.size()) {
      PutShort(ShortText(text), text.size(), width, adjust);
      return;
    }
    Put(text, columns, width, adjust);
  }
  [[gnu::always_inline]] void Score(double score) { end_ = WriteScore(end_, score); }

 private:
  // Texts and fields of this many bytes at most take the short way.
  static constexpr std::size_t kShort = 16;

  // A text of at most kShort bytes as two 8-byte words that cover it, which
  // overlap where it is shorter than 16 bytes; below 8 bytes, two 4-byte
  // halves (or single bytes) fill the low half of each word, the rest of
  // which holds fill.
  class ShortText {
   public:
    [[gnu::always_inline]] explicit ShortText(std::string_view text, char fill = '\0')
        : size_(text.size()) {
      const char* p = text.data();
      const std::uint64_t fills = 0x0101010101010101u * static_cast<unsigned char>(fill);
      if (size_ >= 8) {
        std::memcpy(&head_, p, 8);
        std::memcpy(&tail_, p + size_ - 8, 8);
      } else if (size_ >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + size_ - 4, 4);
        head_ = (fills << 32) | head;
        tail_ = (fills << 32) | tail;
      } else if (size_ > 0) {
        // Bytes 0, size / 2 and size - 1 cover one to three bytes.
        const auto byte = [&](std::size_t k) {
          return std::uint64_t{static_cast<unsigned char>(p[k])};
        };
        head_ = (fills << 24) | byte(0) | byte(size_ / 2) << 8 | byte(size_ - 1) << 16;
        tail_ = head_;
      } else {
        head_ = tail_ = fills;
      }
    }
    // Every byte is below 0x80.
    [[gnu::always_inline]] bool IsAscii() const { return ((head_ | tail_) & kHighBits) == 0; }
    // Every byte is 0x20 to 0x7E.
    [[gnu::always_inline]] bool IsPrintableAscii() const {
      return (Outside(head_) | Outside(tail_)) == 0;
    }
    // Writes the text's bytes at to.
    [[gnu::always_inline]] void Store(char* to) const {
      if (size_ >= 8) {
        std::memcpy(to, &head_, 8);
        std::memcpy(to + size_ - 8, &tail_, 8);
      } else if (size_ >= 4) {
        const auto head = static_cast<std::uint32_t>(head_),
                   tail = static_cast<std::uint32_t>(tail_);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size_ - 4, &tail, 4);
      } else if (size_ > 0) {
        to[0] = static_cast<char>(head_);
        to[size_ / 2] = static_cast<char>(head_ >> 8);
        to[size_ - 1] = static_cast<char>(head_ >> 16);
      }
    }

   private:
    static constexpr std::uint64_t kOnes = 0x0101010101010101u;
    static constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    // The high bit of each byte of word that is below 0x20 or above 0x7E:
    // a byte with its high bit set, one that borrows when 0x20 is taken
    // from it, or one that carries into its high bit when 1 is added.
    [[gnu::always_inline]] static std::uint64_t Outside(std::uint64_t word) {
      const std::uint64_t low = word & ~kHighBits;
      const std::uint64_t below = ~(low + (0x80 - 0x20) * kOnes);
      const std::uint64_t above = low + (0x80 - 0x7F) * kOnes;
      return (word | below | above) & kHighBits;
    }

    std::size_t size_;
    std::uint64_t head_;
    std::uint64_t tail_;
  };

  // Short text that takes a column a byte, padded to width (both at most
  // kShort): a run of spaces is stored, then the text over it.
  [[gnu::always_inline]] void PutShort(const ShortText& text, std::size_t size, std::size_t width,
                                       Adjust adjust) {
    std::memcpy(end_, kSpaces, kShort);
    const std::size_t padding = size < width ? width - size : 0;
    text.Store(adjust == Adjust::Right ? end_ + padding : end_);
    end_ += size + padding;
  }
  [[gnu::always_inline]] void Put(std::string_view text, std::size_t columns, std::size_t width,
                                  Adjust adjust) {
    const std::size_t padding = width - std::min(columns, width);
    if (adjust == Adjust::Right) Spaces(padding);
    Text(text);
    if (adjust == Adjust::Left) Spaces(padding);
  }
  // Text that is not printable ASCII, its control characters shown.
  void PaddedShown(std::string_view text, std::size_t width, Adjust adjust, Encoding encoding);

  // Padding is short: fixed runs of spaces are stored (the room has a
  // little to spare for the last) and only the count wanted is kept.
  static constexpr std::size_t kSpareRoom = 16;
  static constexpr char kSpaces[kShort + 1] = "                ";
  [[gnu::always_inline]] void Spaces(std::size_t count) {
    for (std::size_t done = 0; done < count; done += kShort) {
      std::memcpy(end_ + done, kSpaces, kShort);
    }
    end_ += count;
  }

  std::string* string_ = nullptr;
  TextBuffer* buffer_ = nullptr;
  char* end_;
};
