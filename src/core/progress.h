// Progress on long work: the meter that a load, a sort, a save, a search or
// the statistics counts its work into as it goes, a piece at a time, on the
// thread that did it. The meter shows nothing itself: what draws it is a
// ProgressDisplay that the session registers (the terminal's progress line,
// terminal/progress_line.h), told the share done each time the main thread
// counts. Where none is registered, counting costs next to nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/messages.h"

// What long work does, as its line tells it: a message, where %1 stands for
// the file of a load or a save. The sorts name theirs in the sort keys'
// table (core/sort_keys.h).
struct ProgressTask {
  const char* message;

  static const ProgressTask Loading;
  static const ProgressTask Saving;
  static const ProgressTask Searching;
  static const ProgressTask Statistics;
};
// TRANSLATORS: %1 is the name of the file.
inline constexpr ProgressTask ProgressTask::Loading{MessageId("Loading %1")};
// TRANSLATORS: %1 is the name of the file.
inline constexpr ProgressTask ProgressTask::Saving{MessageId("Saving %1")};
inline constexpr ProgressTask ProgressTask::Searching{MessageId("Searching the roster")};
inline constexpr ProgressTask ProgressTask::Statistics{MessageId("Computing the statistics")};

// What shows the progress of long work. The meter calls it on the main
// thread only.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  // Work begins: whether it shows. file names the file of a load or a save.
  virtual bool Begin(ProgressTask task, std::string_view file) = 0;
  // The share of the work done (0 to 1): drawn when that is due.
  virtual void Update(double done) = 0;
  // Before output to standard output: what shows is erased until the next
  // update that is due.
  virtual void Aside() = 0;
  // The work that showed has ended; unwinding when an exception (Ctrl-C's)
  // ends it.
  virtual void End(bool unwinding) = 0;
};

// Registers display for the long work that begins while it lives; the one
// registered before comes back after.
class ProgressShown {
 public:
  explicit ProgressShown(ProgressDisplay& display);
  ~ProgressShown();
  ProgressShown(const ProgressShown&) = delete;
  ProgressShown& operator=(const ProgressShown&) = delete;

 private:
  ProgressDisplay* previous_;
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
// On the main thread, after a wait for a file that a signal woke: the
// display is told the share done, as at a count, since work that waits
// counts nothing meanwhile (a new window size redraws the line at once).
void ProgressRefresh();
