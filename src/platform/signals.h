// Signals and console events as the system delivers them. The handlers only
// pass on which one came; acting on it is the program's (core/interrupt.h).
#pragma once

namespace platform {

// Told which signal came: SIGINT for Ctrl-C, SIGHUP for a hang-up, SIGTERM
// for a termination. It runs in a signal handler, or on a thread of its
// own, so it may only store to lock-free atomics.
using SignalNote = void (*)(int signal);

// Told, on the thread of a console event that ends the program whatever it
// does (Windows), that the event came: it may end the program itself, from
// that thread, and then does not return. When it returns, the handler waits
// for EndBySignal as before.
using EndingNote = void (*)(int signal);

// From now on Ctrl-C, hang-ups and terminations are given to note instead of
// ending the program, and wake an AwaitDescriptor that waits meanwhile. On
// POSIX these are SIGINT, SIGHUP and SIGTERM. Windows has no such signals:
// its console's Ctrl-C and Ctrl-Break events come as SIGINT, and its close,
// log-off and shutdown events as SIGTERM (the system ends the process as
// soon as their handler returns, so the handler, after note, gives the
// event to ending, and should that return waits, up to a few seconds, for
// EndBySignal). POSIX gives ending nothing: a signal stops the read or the
// write that waits, and the program acts on it at its safe point. A signal
// that the program started with ignored stays ignored, as shells and their
// utilities keep it: nohup's hang-ups, a background job's Ctrl-C.
void InstallSignalHandlers(SignalNote note, EndingNote ending);

// The signal that a hang-up of the terminal gives, for a terminal whose
// input ended because it hung up: SIGHUP, or 0 where the program started
// with it ignored or no handlers are installed. 0 on Windows, where a
// console's close comes as its own event.
int HangUpSignal();

// The signal that ends a program whose output's reader has gone (a pager
// quit, a killed tee): SIGPIPE, which InstallSignalHandlers has then end
// nothing, so that the write fails with EPIPE instead and the program ends
// as it chooses. 0 on Windows, where a write into a pipe without a reader
// only fails.
int BrokenOutputSignal();

enum class Direction { Read, Write };
enum class Readiness {
  Ready,     // the descriptor can be read or written without waiting
  Signaled,  // a signal came, before the wait or during it
  Failed,    // the descriptor cannot be waited on
};
// Waits until the descriptor is ready in the direction, or a signal comes.
// Windows waits in the read or the write itself: there the answer is Failed.
Readiness AwaitDescriptor(int descriptor, Direction direction);

// What a line editor answers while it waits for a key, noted by handlers of
// their own that wake an AwaitDescriptor as the signals above do: the
// window changed its size (SIGWINCH), or the program goes on after a stop
// (Ctrl-Z, then fg: SIGCONT), when the shell may have given the terminal
// modes of its own. Windows has neither: its console edits lines itself.
struct TerminalEvents {
  bool resized = false;
  bool continued = false;
};
// The events that came since the last call.
TerminalEvents TakeTerminalEvents();

// How many times the window has changed its size since the handlers were
// installed, for what draws on the terminal beside the line editor (which
// takes its events above): it compares with the count it last saw. 0 on
// Windows, where the console's width is read again where it counts.
unsigned WindowSizeChanges();

// While it lives, a line editor holds the terminal of standard input in
// modes of its own (a key at a time, its own echo). Should Ctrl-Z stop the
// program meanwhile, the terminal first gets back the modes it had when
// this began, which the shell expects, and the editor's once the program
// goes on.
class TerminalModesKept {
 public:
  TerminalModesKept();
  ~TerminalModesKept();
  TerminalModesKept(const TerminalModesKept&) = delete;
  TerminalModesKept& operator=(const TerminalModesKept&) = delete;
};

// Ends the program by signal, as the system's default action for it would
// (Ctrl-C: by SIGINT, which a shell reports as status 130; on Windows the
// status of a process ended by Ctrl-C).
[[noreturn]] void EndBySignal(int signal);

}  // namespace platform
