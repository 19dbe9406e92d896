#include "terminal/progress_line.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <iostream>
#include <ostream>
#include <thread>
#include <utility>

#include "core/interrupt.h"
#include "core/messages.h"
#include "core/text.h"
#include "platform/conventions.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "terminal/console.h"

namespace {

// ---- Texts ----

// TRANSLATORS: the line of long work: what it does (%1), how far it has
// come in percent (%2), and the time left once it can be told (%3).
constexpr const char* kDone = MessageId("%1: %2%");
constexpr const char* kSecondsLeft = MessageId("%1: %2% (about %3 s left)");
constexpr const char* kMinutesLeft = MessageId("%1: %2% (about %3 min left)");

// ---- Columns ----

// The longest start of text, whole characters of the terminal's encoding,
// that takes at most columns.
std::string_view StartWithin(std::string_view text, std::size_t columns) {
  const Encoding encoding = TerminalEncoding();
  std::size_t end = 0, taken = 0;
  while (end < text.size()) {
    const std::size_t length = CharacterLength(text.substr(end), encoding);
    const std::size_t width = MessageWidth(text.substr(end, length));
    if (taken + width > columns) break;
    taken += width;
    end += length;
  }
  return text.substr(0, end);
}

// The longest end of text, whole characters of the terminal's encoding,
// that takes at most columns.
std::string_view EndWithin(std::string_view text, std::size_t columns) {
  const Encoding encoding = TerminalEncoding();
  std::string_view end = text;
  while (MessageWidth(end) > columns) end.remove_prefix(CharacterLength(end, encoding));
  return end;
}

// A file's name takes at most this many columns of the line, so that the
// rest of it fits a terminal of 80.
constexpr std::size_t kFileColumns = 40;

// The time left is told once the work has run this long and done this
// share: the rate before is no rate.
constexpr std::chrono::seconds kEstimateAfter{1};
constexpr double kEstimateFrom = 0.05;
// From this many seconds left on, the time is told in minutes.
constexpr std::chrono::seconds kMinutesFrom{90};

}  // namespace

std::string ProgressTaskText(ProgressTask task, std::string_view file) {
  std::string shortened;
  if (MessageWidth(file) > kFileColumns) {
    shortened = "...";
    shortened += EndWithin(file, kFileColumns - shortened.size());
    file = shortened;
  }
  return Format(Translated(task.message), file);
}

std::string ProgressText(std::string_view task, int percent,
                         std::optional<std::chrono::seconds> left) {
  if (!left) return Format(Translated(kDone), task, percent);
  if (*left < kMinutesFrom) return Format(Translated(kSecondsLeft), task, percent, left->count());
  const auto minutes = std::chrono::round<std::chrono::minutes>(*left);
  return Format(Translated(kMinutesLeft), task, percent, minutes.count());
}

std::string EraseWithControls(std::ostream&, std::size_t rowsAbove) {
  if (rowsAbove == 0) return "\r\x1b[K";
  return "\r\x1b[" + std::to_string(rowsAbove) + "A\x1b[J";
}

ProgressLine::ProgressLine(std::ostream& out, std::string task, Clock::time_point start,
                           Timing timing, Eraser erase)
    : out_(out), task_(std::move(task)), start_(start), timing_(timing), erase_(erase) {}

bool ProgressLine::Due(Clock::time_point now) const {
  return now - start_ >= timing_.delay && (!drawnAt_ || now - *drawnAt_ >= timing_.interval);
}

std::size_t ProgressLine::RowsAbove(std::size_t columns) const {
  // The cursor after the text stays on the row of its last character.
  return columns_ == 0 || columns == 0 ? 0 : (columns_ - 1) / columns;
}

void ProgressLine::Show(double done, Clock::time_point now, std::size_t columns) {
  drawnAt_ = now;
  done = std::clamp(done, 0.0, 1.0);
  percent_ = std::max(percent_, std::min(99, static_cast<int>(done * 100)));
  std::optional<std::chrono::seconds> left;
  const std::chrono::duration<double> elapsed = now - start_;
  if (elapsed >= kEstimateAfter && done >= kEstimateFrom) {
    const double seconds = elapsed.count() * (1 - done) / done;
    left = std::chrono::seconds(std::max(1L, std::lround(seconds)));
  }
  const std::size_t room = columns > 1 ? columns - 1 : 1;
  std::string text = ProgressText(task_, percent_, left);
  if (MessageWidth(text) > room) text = ProgressText(task_, percent_, std::nullopt);
  if (MessageWidth(text) > room) text = std::string(StartWithin(text, room));
  if (shown_ && text == text_ && drawnOn_ == columns) return;
  // In one write: the terminal never shows the line blank in between.
  out_ << (shown_ ? erase_(out_, RowsAbove(columns)) : "\r") + text;
  out_.flush();
  columns_ = MessageWidth(text);
  text_ = std::move(text);
  drawnOn_ = columns;
  shown_ = true;
}

void ProgressLine::Erase(std::size_t columns) {
  if (!shown_) return;
  out_ << erase_(out_, RowsAbove(columns));
  out_.flush();
  text_.clear();
  columns_ = 0;
  shown_ = false;
}

// ---- On the console ----

namespace {

// Erases the line on the console of standard error by the console's own
// calls, where it takes no controls.
std::string EraseOnConsole(std::ostream& out, std::size_t rowsAbove) {
  out.flush();
  platform::EraseConsoleRows(platform::kStandardError, rowsAbove);
  return {};
}

}  // namespace

bool ConsoleProgress::Begin(ProgressTask task, std::string_view file) {
  if (!io_.ProgressShows()) return false;
  // A stream of the tests' in place of standard error stands for a terminal.
  erase_ = platform::kConsoleErasedByCalls && &io_.errors() == &std::cerr ? EraseOnConsole
                                                                          : EraseWithControls;
  line_.emplace(io_.errors(), ProgressTaskText(task, io_.ShownInErrors(file)),
                ProgressLine::Clock::now(), timing_, erase_);
  sizeChanges_ = platform::WindowSizeChanges();
  return true;
}

// Drawn when due, and at once when the window changed its size (the system
// tells, or the width read again does).
void ConsoleProgress::Update(double done) {
  if (!line_) return;
  const ProgressLine::Clock::time_point now = ProgressLine::Clock::now();
  const unsigned changes = platform::WindowSizeChanges();
  const bool resized = changes != sizeChanges_ && line_->shown();
  sizeChanges_ = changes;
  if (!resized && !line_->Due(now)) return;
  {
    // Work that must not stop halfway (the students on their way to a new
    // order) may draw: writing out standard output here is no safe point.
    SignalsDeferred deferred;
    io_.Flush();
  }
  line_->Show(done, now, io_.ErrorColumns());
}

void ConsoleProgress::Aside() {
  if (line_) line_->Erase(io_.ErrorColumns());
}

void ConsoleProgress::End(bool unwinding) {
  if (!line_) return;
  const bool shown = line_->shown();
  line_->Erase(io_.ErrorColumns());
  line_.reset();
  // Ctrl-C goes on to drop what the terminal was given and has not shown,
  // the erase too: the drop erases again after it.
  if (shown && unwinding) io_.EraseAgainAfterDrop(erase_);
}

ProgressLine::Timing TerminalProgressTiming() {
  ProgressLine::Timing timing;
  const char* delay = std::getenv("STUKEL_PROGRESS_DELAY");
  if (delay != nullptr && *delay != '\0') {
    char* end = nullptr;
    const long milliseconds = std::strtol(delay, &end, 10);
    if (*end == '\0' && milliseconds >= 0) timing.delay = std::chrono::milliseconds(milliseconds);
  }
  return timing;
}
