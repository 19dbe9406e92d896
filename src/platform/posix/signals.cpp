// Signals on POSIX systems: sigaction handlers that pass the signal on and
// write a byte into a pipe, which a wait for input or output watches beside
// its descriptor, so that a signal that came just before the wait began
// still ends it. Job control is answered here too: a stop gives the
// terminal its modes back first, and window changes and continuing are
// noted for the line editor.
#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace platform {

namespace {

SignalNote noted = nullptr;
bool hangUpsHandled = false;

// The pipe that the handlers write a byte into.
int wakeRead = -1;
int wakeWrite = -1;

// What the terminal did, for TakeTerminalEvents.
std::atomic<bool> resized{false};
std::atomic<bool> continued{false};
std::atomic<unsigned> sizeChanges{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

// The terminal's modes that a stop gives back, while modesKept.
termios keptModes;
std::atomic<bool> modesKept{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void Wake() {
  if (wakeWrite >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wakeWrite, &byte, 1);
  }
}

extern "C" void PassOnSignal(int signal) {
  const int saved = errno;
  noted(signal);
  Wake();
  errno = saved;
}

// The write that raised it fails with EPIPE, which tells the writer.
extern "C" void IgnoreBrokenPipe(int) {}

extern "C" void NoteTerminalEvent(int signal) {
  const int saved = errno;
  if (signal == SIGWINCH) sizeChanges.fetch_add(1);
  (signal == SIGWINCH ? resized : continued).store(true);
  Wake();
  errno = saved;
}

// Stops the program as SIGTSTP's default action would, with the terminal
// in the modes it had before an edit began; when the program goes on, the
// editor's modes come back at once. (Where no stop follows, in a process
// group that no shell controls, the edit simply goes on.)
extern "C" void StopAsAsked(int signal) {
  const int saved = errno;
  termios editing;
  const bool restore = modesKept.load() && ::tcgetattr(STDIN_FILENO, &editing) == 0 &&
                       ::tcsetattr(STDIN_FILENO, TCSANOW, &keptModes) == 0;
  struct sigaction handled, stop = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(signal, &stop, &handled);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::raise(signal);  // blocked while this handler runs: it stops the program below
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::pthread_sigmask(SIG_BLOCK, &only, nullptr);
  ::sigaction(signal, &handled, nullptr);
  if (restore) ::tcsetattr(STDIN_FILENO, TCSANOW, &editing);
  errno = saved;
}

// Gives signal to handler, unless the program started with it ignored
// (then false).
bool Handle(int signal, void (*handler)(int), int flags) {
  struct sigaction action = {};
  if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) return false;
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  return ::sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

void InstallSignalHandlers(SignalNote note, EndingNote) {
  noted = note;
  int wake[2];
  if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead = wake[0];
    wakeWrite = wake[1];
  }
  // No SA_RESTART: a read or write that waits returns, so that the program
  // can act on the signal.
  for (int signal : {SIGINT, SIGTERM}) Handle(signal, PassOnSignal, 0);
  hangUpsHandled = Handle(SIGHUP, PassOnSignal, 0);
  Handle(SIGPIPE, IgnoreBrokenPipe, SA_RESTART);
  // These stop nothing that waits: only a poll wakes for them.
  for (int signal : {SIGWINCH, SIGCONT}) Handle(signal, NoteTerminalEvent, SA_RESTART);
  Handle(SIGTSTP, StopAsAsked, SA_RESTART);
}

int HangUpSignal() {
  return hangUpsHandled ? SIGHUP : 0;
}

int BrokenOutputSignal() {
  return SIGPIPE;
}

Readiness AwaitDescriptor(int descriptor, Direction direction) {
  const short events = direction == Direction::Read ? POLLIN : POLLOUT;
  pollfd ready[2] = {{descriptor, events, 0}, {wakeRead, POLLIN, 0}};
  const int count = ::poll(ready, wakeRead >= 0 ? 2 : 1, -1);
  if (count < 0) return errno == EINTR ? Readiness::Signaled : Readiness::Failed;
  if (ready[1].revents != 0) {
    char bytes[64];
    while (::read(wakeRead, bytes, sizeof bytes) > 0) {
    }
    return Readiness::Signaled;
  }
  return Readiness::Ready;
}

TerminalEvents TakeTerminalEvents() {
  return {resized.exchange(false), continued.exchange(false)};
}

unsigned WindowSizeChanges() {
  return sizeChanges.load();
}

TerminalModesKept::TerminalModesKept() {
  if (::tcgetattr(STDIN_FILENO, &keptModes) == 0) modesKept.store(true);
}

TerminalModesKept::~TerminalModesKept() {
  modesKept.store(false);
}

void EndBySignal(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal);
  std::_Exit(128 + signal);  // should the signal not end the program
}

}  // namespace platform
