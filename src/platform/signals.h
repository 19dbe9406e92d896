// Signals and console events as the system delivers them. The handlers only
// pass on which one came; acting on it is the program's (interrupt.h).
#pragma once

namespace platform {

// Told which signal came: SIGINT for Ctrl-C, SIGHUP for a hang-up, SIGTERM
// for a termination. It runs in a signal handler, or on a thread of its
// own, so it may only store to lock-free atomics.
using SignalNote = void (*)(int signal);

// From now on Ctrl-C, hang-ups and terminations are given to note instead of
// ending the program, and wake an AwaitDescriptor that waits meanwhile. On
// POSIX these are SIGINT, SIGHUP and SIGTERM. Windows has no such signals:
// its console's Ctrl-C and Ctrl-Break events come as SIGINT, and its close,
// log-off and shutdown events as SIGTERM (the system ends the process as
// soon as their handler returns, so the handler waits, up to a few seconds,
// for EndBySignal).
void InstallSignalHandlers(SignalNote note);

enum class Direction { Read, Write };
enum class Readiness {
  Ready,     // the descriptor can be read or written without waiting
  Signaled,  // a signal came, before the wait or during it
  Failed,    // the descriptor cannot be waited on
};
// Waits until the descriptor is ready in the direction, or a signal comes.
// Windows waits in the read or the write itself: there the answer is Failed.
Readiness AwaitDescriptor(int descriptor, Direction direction);

// Ends the program by signal, as the system's default action for it would
// (Ctrl-C: by SIGINT, which a shell reports as status 130; on Windows the
// status of a process ended by Ctrl-C).
[[noreturn]] void EndBySignal(int signal);

}  // namespace platform
