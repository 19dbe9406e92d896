#include "terminal/console.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <ostream>
#include <streambuf>
#include <thread>
#include <vector>

#include "core/interrupt.h"
#include "core/text.h"
#include "platform/conventions.h"
#include "platform/files.h"
#include "terminal/system_streams.h"

namespace {

// After the input of a terminal ended: where Ctrl-C ends a console read as
// the end of input would, waits a moment for the handler, on a thread of its
// own, to note it.
void AwaitConsoleEvent() {
  if (!platform::kCtrlCEndsConsoleRead) return;
  for (int i = 0; i < 20 && !SignalPending(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

// Output on its way to a terminal whose input a line editor composes. It is
// buffered as any output, except that the last line, while unfinished, is
// held back until a flush: a read hands it to the editor, which draws it as
// the prompt and can draw it again as the user edits.
class Console::HeldLineBuffer : public std::streambuf {
 public:
  explicit HeldLineBuffer(std::streambuf& target) : target_(target), buffer_(kSize) { Restart(0); }

  // Writes out the finished lines; the unfinished one stays held.
  void WriteFinishedLines() {
    WriteUpTo(LastLineStart());
    target_.pubsync();
  }
  // Forgets what it holds.
  void Drop() { Restart(0); }
  // Writes out the finished lines and gives the unfinished one away.
  std::string TakeLastLine() {
    WriteFinishedLines();
    std::string line(pbase(), pptr());
    Restart(0);
    return line;
  }

 protected:
  // The buffer is full: the finished lines go out. A line that fills the
  // buffer alone is no prompt and goes out too.
  int overflow(int c) override {
    char* start = LastLineStart();
    WriteUpTo(start == pbase() ? pptr() : start);
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override {
    WriteUpTo(pptr());
    return target_.pubsync();
  }

 private:
  static constexpr std::size_t kSize = 1 << 16;

  // Where the unfinished last line starts: after the last line end.
  char* LastLineStart() {
    for (char* p = pptr(); p != pbase(); --p) {
      if (p[-1] == '\n') return p;
    }
    return pbase();
  }
  // Writes out what the buffer holds before end; the rest moves to its start.
  void WriteUpTo(char* end) {
    target_.sputn(pbase(), end - pbase());
    std::size_t rest = static_cast<std::size_t>(pptr() - end);
    std::memmove(buffer_.data(), end, rest);
    Restart(rest);
  }
  void Restart(std::size_t held) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    pbump(static_cast<int>(held));
  }

  std::streambuf& target_;
  std::vector<char> buffer_;
};

Console::Console(std::istream& in, std::ostream& out, Options options,
                 std::unique_ptr<LineEditor> editor)
    : in_(in), editor_(std::move(editor)), out_(&out), errors_(&std::cerr), options_(options) {
  if (editor_) {
    out.flush();
    held_ = std::make_unique<HeldLineBuffer>(*out.rdbuf());
    heldOut_ = std::make_unique<std::ostream>(held_.get());
    out_ = heldOut_.get();
  }
  // A write stopped at a safe point throws through the stream. (The
  // process's own output never fails otherwise: see SystemStreams. Where the
  // standard streams stay the C++ library's, nothing throws from a write,
  // and a failing one must not.)
  if (platform::kStandardStreamsThroughSystem) out_->exceptions(std::ios::badbit);
}

Console::~Console() {
  if (heldOut_) heldOut_->flush();
}

void Console::Flush() {
  out_->flush();
}

void Console::Finish() {
  if (options_.colour) platform::EndColours(*out_);
  Flush();
}

void Console::ErrorsWithoutWaiting(std::string_view text) {
  if (errors_ != &std::cerr) {
    *errors_ << text;
    errors_->flush();
    return;
  }
  std::cerr.flush();
  platform::WriteWithoutWaiting(platform::kStandardError, text);
}

// What the terminal has not shown yet is dropped whole, and what a line of
// progress erased on its way out with it: it is erased after the drop.
void Console::DropOutput() {
  if (held_) held_->Drop();
  SystemStreams::DropOutput();
  out_->clear();
  if (options_.outputIsTerminal) platform::DropUnshownOutput();
  if (eraseAgain_ != nullptr) {
    *errors_ << eraseAgain_(*errors_, 0);
    errors_->flush();
    eraseAgain_ = nullptr;
  }
}

void Console::AbandonFailedOutput() {
  if (out_->good()) return;
  if (held_) held_->Drop();
  SystemStreams::DropOutput();
  out_->clear();
}

void Console::FlushBeforeRead() {
  eraseAgain_ = nullptr;  // the command has ended
  if (held_) {
    held_->WriteFinishedLines();
  } else {
    out_->flush();
  }
}

std::string Console::ShownAs(std::string_view text, ControlBytes controls) {
  if (controls == ControlBytes::Written || !HasControlCharacters(text)) return std::string(text);
  std::string shown;
  AppendShown(shown, text);
  return shown;
}

std::size_t Console::ErrorColumns() const {
  const std::size_t columns = platform::TerminalColumns(platform::kStandardError);
  return columns > 0 ? columns : 80;
}

void Console::SetColour(Colour colour) {
  if (options_.colour) platform::SetColour(*out_, colour);
}

// A CR right before a LF is never part of an answer, so it is dropped here
// and every reader above sees LF alone. The stream gives a character at a
// time, the editor a whole line once the user has entered it. While either
// may wait for the user, the roster is whole: a termination may end the
// program meanwhile without waiting for the read (ReadWaiting).
bool Console::Fill() {
  if (ended_) return false;
  Checkpoint();  // a signal that came before this read would wait
  if (editor_) {
    const std::string prompt = held_->TakeLastLine();
    std::optional<std::string> line;
    {
      ReadWaiting waiting;
      line = editor_->ReadLine(prompt);
    }
    if (!line) {
      NoteWhyInputEnded();
      Checkpoint();  // the editor stops for a signal as at the end of input
      ended_ = true;
      cursorAtLineStart_ = false;
      return false;
    }
    cursorAtLineStart_ = true;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    lookahead_.push_back('\n');
    lookahead_.append(line->rbegin(), line->rend());
    return true;
  }
  std::streambuf* source = in_.rdbuf();
  int c;
  {
    ReadWaiting waiting;
    c = source->sbumpc();
  }
  if (c == std::char_traits<char>::eof()) {
    NoteWhyInputEnded();
    if (SignalPending()) {
      in_.clear();
      Checkpoint();
    }
    ended_ = true;
    cursorAtLineStart_ = false;
    return false;
  }
  // A terminal gives its input a line at a time, once ENTER has ended it.
  cursorAtLineStart_ = options_.inputIsTerminal;
  if (c == '\r') {
    ReadWaiting waiting;  // a CR may end what the read gave
    if (source->sgetc() == '\n') c = source->sbumpc();
  }
  lookahead_.push_back(static_cast<char>(c));
  return true;
}

// A console's Ctrl-C ends a read as the end of input does (Windows), and a
// terminal that hangs up ends its input before the shell, which the kernel
// signals, passes the hang-up on.
void Console::NoteWhyInputEnded() {
  if (!options_.inputIsTerminal) return;
  AwaitConsoleEvent();
  if (platform::HungUp(platform::kStandardInput)) NoteTerminalHangUp();
}

int Console::Peek() {
  if (lookahead_.empty() && !Fill()) return kEnd;
  begun_ = true;
  return static_cast<unsigned char>(lookahead_.back());
}

int Console::Take() {
  int c = Peek();
  if (c == kEnd) return kEnd;
  lookahead_.pop_back();
  if (c == '\n') begun_ = false;
  return c;
}

void Console::PutBack(char c) {
  lookahead_.push_back(c);
  begun_ = true;
}

int Console::SkipSpaceOrThrow() {
  for (;;) {
    int c = Peek();
    if (c == kEnd) throw InputEnded{};
    if (!IsSpace(static_cast<char>(c))) return c;
    Take();
  }
}

std::string Console::Word() {
  FlushBeforeRead();
  SkipSpaceOrThrow();
  return RestOfWord();
}

char Console::Character() {
  FlushBeforeRead();
  SkipSpaceOrThrow();
  return static_cast<char>(Take());
}

std::string Console::RestOfWord() {
  std::string rest;
  for (int c = Peek(); c != kEnd && !IsSpace(static_cast<char>(c)); c = Peek()) {
    rest.push_back(static_cast<char>(Take()));
  }
  return rest;
}

std::optional<double> Console::Number() {
  FlushBeforeRead();
  SkipSpaceOrThrow();
  DecimalScanner scanner;
  std::string taken;
  for (int c = Peek(); c != kEnd && scanner.Feed(static_cast<char>(c)); c = Peek()) {
    taken.push_back(static_cast<char>(Take()));
  }
  // Characters beyond the longest number (an exponent without digits, say)
  // stay unread.
  while (taken.size() > scanner.acceptedLength()) {
    PutBack(taken.back());
    taken.pop_back();
  }
  if (taken.empty()) return std::nullopt;
  return ParseDecimal(taken);
}

std::optional<int> Console::Integer() {
  FlushBeforeRead();
  int c = SkipSpaceOrThrow();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    Take();
    int next = Peek();
    if (next < '0' || next > '9') {
      PutBack(static_cast<char>(c));
      return std::nullopt;
    }
  } else if (c < '0' || c > '9') {
    return std::nullopt;
  }
  // Accumulated as a negative number so that -2147483648 fits.
  long long value = 0;
  bool fits = true;
  for (int d = Peek(); d >= '0' && d <= '9'; d = Peek()) {
    Take();
    if (fits) {
      value = value * 10 - (d - '0');
      fits = value >= -2147483648LL;
    }
  }
  if (!negative) value = -value;
  if (!fits || value > 2147483647LL) return std::nullopt;
  return static_cast<int>(value);
}

std::string Console::Line() {
  FlushBeforeRead();
  if (Peek() == kEnd) throw InputEnded{};
  std::string line;
  for (int c = Take(); c != kEnd && c != '\n'; c = Take()) {
    if (line.size() < kLineLimit) line.push_back(static_cast<char>(c));
  }
  return line;
}

char Console::Key() {
  FlushBeforeRead();
  int c = Take();
  if (c == kEnd) throw InputEnded{};
  return static_cast<char>(c);
}

bool Console::EnterPressed() {
  FlushBeforeRead();
  int c = Peek();
  if (c == kEnd) throw InputEnded{};
  return c == '\n';
}

bool Console::EnterPressedBeforeEnd() {
  FlushBeforeRead();
  return Peek() == '\n';
}

void Console::Discard() {
  if (begun_) {
    for (int c = Take(); c != kEnd && c != '\n'; c = Take()) {
    }
    begun_ = false;
  }
  if (options_.inputIsTerminal) platform::DropTypeAhead();
}

Console::Options TerminalOptions() {
  Console::Options options;
  const char* noColour = std::getenv("NO_COLOR");
  bool colourWanted = noColour == nullptr || *noColour == '\0';
  options.inputIsTerminal = platform::IsTerminal(platform::kStandardInput);
  const bool outputIsTerminal = platform::IsTerminal(platform::kStandardOutput);
  const bool errorsAreTerminal = platform::IsTerminal(platform::kStandardError);
  options.outputIsTerminal = outputIsTerminal;
  options.colour = colourWanted && outputIsTerminal;
  options.controls = outputIsTerminal ? ControlBytes::Shown : ControlBytes::Written;
  options.errorControls = errorsAreTerminal ? ControlBytes::Shown : ControlBytes::Written;
  options.progress = errorsAreTerminal;
  return options;
}

void setRedonBlack(Console& io) {
  io.SetColour(Colour::Red);
}
void setGreenonBlack(Console& io) {
  io.SetColour(Colour::Green);
}
void setWhiteonBlack(Console& io) {
  io.SetColour(Colour::White);
}
