// The progress line of long work on the terminal. Long work that is still
// running after half a second shows one line on standard error, when that is
// a terminal: what the work does, how far it has come, and the time left
// once that can be told ("Sorting by Name: 45% (about 3 s left)"). The line
// is redrawn in place at most ten times a second, and at once when the
// window changes its size, and erased when the work ends, so that the
// screen afterwards is as it would be without it. Elsewhere (a pipe, a
// file, the tests' streams) nothing of it is written.
//
// The main thread alone draws the line, when it counts its own part (the
// meter, core/progress.h): it writes out what standard output holds first,
// and output to standard output while the line shows erases the line first
// (ProgressAside), so that the two never mix on the screen.
#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "core/progress.h"

class Console;

// What the task does, as the line begins: with the file's name, shortened
// to its end where long, for a load or a save.
std::string ProgressTaskText(ProgressTask task, std::string_view file = {});
// The whole line: the task's text, the percentage done, and the time left
// when it is known.
std::string ProgressText(std::string_view task, int percent,
                         std::optional<std::chrono::seconds> left);

// What erases the row of the cursor and rowsAbove rows above it, and leaves
// the cursor at the start of the top one, as the controls of a terminal to
// write to out: "\r\x1b[K" for the row alone, "\r\x1b[<rowsAbove>A\x1b[J"
// with rows above.
std::string EraseWithControls(std::ostream& out, std::size_t rowsAbove);

// What the line of work that began at start shows, when, and how often: it
// shows after the delay, is redrawn at most once an interval, never goes
// back, and tells the time left once the work has run a second and done a
// twentieth. Pure: it writes to out at the times it is given, and erases
// what it drew with what erase gives (a console erased by calls of its own
// is erased by erase itself, which then gives nothing).
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  struct Timing {
    Clock::duration delay = std::chrono::milliseconds(500);
    Clock::duration interval = std::chrono::milliseconds(100);
  };
  using Eraser = std::string (*)(std::ostream& out, std::size_t rowsAbove);

  ProgressLine(std::ostream& out, std::string task, Clock::time_point start, Timing timing,
               Eraser erase = EraseWithControls);

  // Whether Show would draw at now.
  bool Due(Clock::time_point now) const;
  // Draws the line for the share done (0 to 1) at now, in place of the one
  // shown, on a terminal of columns: within columns - 1 columns, as a line
  // in the last column would wrap on some terminals. The one shown is
  // erased first, on every row that it takes now: a terminal that got
  // narrower since it was drawn wraps it onto more. The cursor stays after
  // the text.
  void Show(double done, Clock::time_point now, std::size_t columns);
  // Erases the line shown, if any, from a terminal of columns; the cursor
  // goes back to the line's start.
  void Erase(std::size_t columns);
  bool shown() const { return shown_; }
  // The text on the screen.
  const std::string& text() const { return text_; }

 private:
  // The rows above the cursor's that the line shown takes on a terminal of
  // columns that wraps it.
  std::size_t RowsAbove(std::size_t columns) const;

  std::ostream& out_;
  std::string task_;
  Clock::time_point start_;
  Timing timing_;
  Eraser erase_;
  std::optional<Clock::time_point> drawnAt_;
  int percent_ = 0;          // the highest percentage shown
  std::string text_;         // the text on the screen
  std::size_t columns_ = 0;  // the columns it takes
  std::size_t drawnOn_ = 0;  // the columns of the terminal it was drawn on
  bool shown_ = false;
};

// The line of the console's long work, when its errors reach a terminal:
// the display that the session registers.
class ConsoleProgress : public ProgressDisplay {
 public:
  ConsoleProgress(Console& console, ProgressLine::Timing timing) : io_(console), timing_(timing) {}

  bool Begin(ProgressTask task, std::string_view file) override;
  void Update(double done) override;
  void Aside() override;
  void End(bool unwinding) override;

 private:
  Console& io_;
  ProgressLine::Timing timing_;
  ProgressLine::Eraser erase_ = EraseWithControls;
  std::optional<ProgressLine> line_;
  unsigned sizeChanges_ = 0;  // of the window, when the line was last drawn
};

// The timing of the progress line of the process's own terminal: the usual
// one, but for STUKEL_PROGRESS_DELAY, the delay in milliseconds (tests
// shorten it).
ProgressLine::Timing TerminalProgressTiming();
