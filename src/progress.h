// Progress on long work. A load, a sort, a save, a search or the
// statistics that is still running after half a second shows one line on
// standard error, when that is a terminal: what the work does, how far it
// has come, and the time left once that can be told ("Sorting by Name: 45%
// (about 3 s left)"). The line is redrawn in place at most ten times a
// second, and at once when the window changes its size, and erased when the
// work ends, so that the screen afterwards is as it would be without it.
// Elsewhere (a pipe, a file, the tests' streams) nothing of it is written.
//
// The work counts what it has done as it goes, a piece at a time, on the
// thread that did it. The main thread alone draws the line, when it counts
// its own part: it writes out what standard output holds first, and output
// to standard output while the line shows erases the line first
// (ProgressAside), so that the two never mix on the screen.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What long work does, as its line tells it.
enum class ProgressTask {
  Loading,
  Saving,
  Searching,
  Statistics,
  SortingByStuNo,
  SortingByName,
  SortingByGender,
  SortingByPhone,
  SortingByWechat,
  SortingByDormitory,
  SortingByScore,
};

// ---- The line ----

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

// ---- Long work ----

// One piece of long work that the user waits for, from its start to its
// end, in steps that each count units of their own (bytes, students,
// comparisons); weights tell what each step costs beside the others. While
// it lives, on a terminal, its line shows; its end (Ctrl-C's too) erases
// the line. Work begun inside other work counts as part of it.
class LongWork {
 public:
  // Work of one step of total units. Nothing shows when total is 0 (the
  // size of what a load reads is not known). file names the file of a load
  // or a save.
  LongWork(ProgressTask task, std::uint64_t total, std::string_view file = {});
  // Work in steps, weighed as weights tell; each begins with ProgressStep.
  LongWork(ProgressTask task, std::vector<double> weights);
  ~LongWork();
  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;

  struct State;

 private:
  void Begin(ProgressTask task, std::string_view file, std::vector<double> weights);

  std::unique_ptr<State> state_;
};

// Work that counts students one by one counts them on its work this many
// at a time.
inline constexpr std::size_t kProgressPiece = std::size_t{1} << 14;

// The long work at hand, if any, begins its next step, of total units (a
// step of none counts as done). By the main thread while no other counts.
void ProgressStep(std::uint64_t total);
// The calling thread has done units more of the step at hand. On the main
// thread it also draws the line when that is due, which reads the clock:
// work counts every few thousand units, not each one. Costs next to
// nothing where no line shows.
void ProgressAdd(std::uint64_t units);
// The step at hand has come to done units, whatever was counted before: for
// a part of it dropped and done again. By the main thread while no other
// counts.
void ProgressRecount(std::uint64_t done);
// Before output to standard output while the work runs: the line, if
// shown, is erased, and comes back at the next count that is due.
void ProgressAside();
// On the main thread, after a wait for a file that a signal woke: the line
// is drawn anew at once if the window changed its size, as work that
// waits counts nothing meanwhile.
void ProgressRefresh();
