// The answer readers of the console layer against a small model of the
// reading rules. The first byte says how many of the next bytes are reads to
// make (each byte picks one), and by its top bit whether the input comes
// from the stream or a line at a time from a line editor; the rest is the
// input. Every read must give what the model gives, end the input where the
// model does, and leave the same input unread.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "terminal/console.h"

namespace {

void Require(bool holds, const char* what, int read) {
  if (holds) return;
  std::fprintf(stderr, "console read %d: %s\n", read, what);
  std::abort();
}

bool Blank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool Digit(int c) {
  return c >= '0' && c <= '9';
}

// The rules written as plainly as possible: the input with every CR that
// stands right before a LF removed, a position in it, and whether the
// current line is begun.
struct Model {
  std::string text;
  std::size_t at = 0;
  bool begun = false;

  explicit Model(const std::string& input) {
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') continue;
      text += input[i];
    }
  }
  bool End() const { return at == text.size(); }
  int Look() {
    if (End()) return -1;
    begun = true;
    return static_cast<unsigned char>(text[at]);
  }
  int Take() {
    int c = Look();
    if (c < 0) return c;
    ++at;
    if (c == '\n') begun = false;
    return c;
  }
  // Skips blanks; false at the end of input.
  bool SkipBlanks() {
    while (Look() >= 0 && Blank(Look())) Take();
    return !End();
  }
  std::size_t DigitsFrom(std::size_t i) const {
    std::size_t n = 0;
    while (i + n < text.size() && Digit(text[i + n])) ++n;
    return n;
  }
  // Length of the longest decimal number that starts at position i.
  std::size_t NumberLength(std::size_t i) const {
    std::size_t j = i;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    std::size_t whole = DigitsFrom(j);
    j += whole;
    std::size_t fraction = 0;
    if (j < text.size() && text[j] == '.') {
      fraction = DigitsFrom(j + 1);
      if (whole > 0 || fraction > 0) j += 1 + fraction;
    }
    if (whole == 0 && fraction == 0) return 0;
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
      std::size_t k = j + 1;
      if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
      std::size_t exponent = DigitsFrom(k);
      if (exponent > 0) j = k + exponent;
    }
    return j - i;
  }
};

// Gives the input's lines as a user would enter them at a line editor. A
// last line without a line end is entered too (the model then reads the
// input with one added).
class LinesEditor : public LineEditor {
 public:
  explicit LinesEditor(std::string input) : input_(std::move(input)) {}
  std::optional<std::string> ReadLine(std::string_view) override {
    if (at_ == input_.size()) return std::nullopt;
    std::size_t end = input_.find('\n', at_);
    if (end == std::string::npos) end = input_.size();
    std::string line = input_.substr(at_, end - at_);
    at_ = end == input_.size() ? end : end + 1;
    return line;
  }

 private:
  std::string input_;
  std::size_t at_ = 0;
};

using Answer = std::variant<std::monostate, std::string, char, std::optional<double>,
                            std::optional<int>, bool>;
struct Ended {};

// One read, through the console or through the model.
Answer Read(int kind, Console& io) {
  switch (kind) {
    case 0:
      return io.Word();
    case 1:
      return io.Character();
    case 2:
      return io.Number();
    case 3:
      return io.Integer();
    case 4:
      return io.Line();
    case 5:
      return io.Key();
    case 6:
      return io.EnterPressed();
    case 7:
      return io.EnterPressedBeforeEnd();
    default:
      io.Discard();
      return std::monostate{};
  }
}

Answer Read(int kind, Model& m) {
  switch (kind) {
    case 0: {
      if (!m.SkipBlanks()) throw Ended{};
      std::string word;
      while (m.Look() >= 0 && !Blank(m.Look())) word += static_cast<char>(m.Take());
      return word;
    }
    case 1:
      if (!m.SkipBlanks()) throw Ended{};
      return static_cast<char>(m.Take());
    case 2: {
      if (!m.SkipBlanks()) throw Ended{};
      std::size_t length = m.NumberLength(m.at);
      std::string number = m.text.substr(m.at, length);
      m.at += length;
      if (length == 0) return std::optional<double>();
      errno = 0;
      double value = std::strtod(number.c_str(), nullptr);
      // Out of range: too large, or too small for even the smallest
      // subnormal while the digits are not all zero.
      std::string digits = number.substr(0, number.find_first_of("eE"));
      bool zero = digits.find_first_of("123456789") == std::string::npos;
      if (std::isinf(value) || (value == 0 && !zero)) return std::optional<double>();
      return std::optional<double>(value);
    }
    case 3: {
      if (!m.SkipBlanks()) throw Ended{};
      std::size_t j = m.at;
      if (m.text[j] == '+' || m.text[j] == '-') ++j;
      std::size_t digits = m.DigitsFrom(j);
      if (digits == 0) return std::optional<int>();
      std::string number = m.text.substr(m.at, j + digits - m.at);
      m.at = j + digits;
      m.Look();
      errno = 0;
      long long value = std::strtoll(number.c_str(), nullptr, 10);
      if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::optional<int>();
      return std::optional<int>(static_cast<int>(value));
    }
    case 4: {
      if (m.End()) throw Ended{};
      std::string line;
      for (int c = m.Take(); c >= 0 && c != '\n'; c = m.Take()) {
        if (line.size() < Console::kLineLimit) line += static_cast<char>(c);
      }
      return line;
    }
    case 5:
      if (m.End()) throw Ended{};
      return static_cast<char>(m.Take());
    case 6:
      if (m.End()) throw Ended{};
      return m.Look() == '\n';
    case 7:
      return m.Look() == '\n';
    default:
      if (m.begun) {
        for (int c = m.Take(); c >= 0 && c != '\n'; c = m.Take()) {
        }
        m.begun = false;
      }
      return std::monostate{};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t reads = std::min<std::size_t>(data[0] % 32, size - 1);
  const std::uint8_t* kinds = data + 1;
  std::string input(reinterpret_cast<const char*>(data) + 1 + reads, size - 1 - reads);

  const bool edited = (data[0] & 0x80) != 0;
  std::istringstream in(edited ? std::string() : input);
  std::ostringstream out;
  Console io(in, out, Console::Options{}, edited ? std::make_unique<LinesEditor>(input) : nullptr);
  if (edited && !input.empty() && input.back() != '\n') input += '\n';
  Model model(input);
  for (std::size_t i = 0; i <= reads; ++i) {
    // After the chosen reads, lines read what is left.
    int kind = i < reads ? kinds[i] % 9 : 4;
    for (;;) {
      Answer got, expected;
      bool ended = false, modelEnded = false;
      try {
        got = Read(kind, io);
      } catch (const InputEnded&) {
        ended = true;
      }
      try {
        expected = Read(kind, model);
      } catch (const Ended&) {
        modelEnded = true;
      }
      Require(ended == modelEnded, "the end of input differs from the rules", kind);
      if (ended) break;
      Require(got == expected, "the answer differs from the rules", kind);
      if (i < reads) break;
    }
  }
  return 0;
}
