// The progress line of long work on the terminal. Long work that is still
// running after half a second shows one line on standard error, when that is
// a terminal: what the work does, how far it has come, and the time left
// once that can be told ("Sorting by Name: 45% (about 3 s left)"). The line
// is redrawn in place at most ten times a second and erased when the work
// ends, so that the screen afterwards is as it would be without it.
// Elsewhere (a pipe, a file, the tests' streams) nothing of it is written.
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

// What the line of work that began at start shows, when, and how often: it
// shows after the delay, is redrawn at most once an interval, never goes
// back, and tells the time left once the work has run a second and done a
// twentieth. Pure: it writes to out at the times it is given.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  struct Timing {
    Clock::duration delay = std::chrono::milliseconds(500);
    Clock::duration interval = std::chrono::milliseconds(100);
  };

  ProgressLine(std::ostream& out, std::string task, Clock::time_point start, Timing timing);

  // Whether Show would draw at now.
  bool Due(Clock::time_point now) const;
  // Draws the line for the share done (0 to 1) at now, in place of the one
  // shown, within columns - 1 columns: a line in the last column would wrap
  // on some terminals. The cursor stays after the text.
  void Show(double done, Clock::time_point now, std::size_t columns);
  // Erases the line shown, if any; the cursor goes back to the line's start.
  void Erase();
  bool shown() const { return shown_; }
  // The text on the screen.
  const std::string& text() const { return text_; }

 private:
  std::ostream& out_;
  std::string task_;
  Clock::time_point start_;
  Timing timing_;
  std::optional<Clock::time_point> drawnAt_;
  int percent_ = 0;          // the highest percentage shown
  std::string text_;         // the text on the screen
  std::size_t columns_ = 0;  // the columns it takes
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
  std::optional<ProgressLine> line_;
};

// The timing of the progress line of the process's own terminal: the usual
// one, but for STUKEL_PROGRESS_DELAY, the delay in milliseconds (tests
// shorten it).
ProgressLine::Timing TerminalProgressTiming();
