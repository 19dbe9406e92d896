// One run of the program's dialogue: the roster that every command works on,
// the console it talks on, the files it shares with others, and what one
// command leaves for the next. main makes the program's one; the tests make
// one for each dialogue. Every command takes it.
#pragma once

#include "core/progress.h"
#include "core/roster.h"
#include "files/shared_files.h"
#include "terminal/console.h"
#include "terminal/progress_line.h"

struct Session {
  // Long work shows its progress line on console's errors while the
  // session lives, drawn with the timing given.
  explicit Session(Console& terminal, ProgressLine::Timing progressTiming = {})
      : console(terminal), progressLine(terminal, progressTiming), progressShown(progressLine) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Console& console;
  Roster roster;
  SharedFiles files;
  // Whether a full listing has written a row in this run. The selected
  // columns listing (menu 17) pads its values on the right after that, on
  // the left before: so the program has always written them (its row
  // writer once left the output stream left-adjusted for good), and
  // scripts that read that listing rely on it.
  bool rowsListed = false;

 private:
  ConsoleProgress progressLine;
  ProgressShown progressShown;
};
