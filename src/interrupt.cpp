#include "interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// What the handlers note. Lock-free atomics are safe to touch in a signal
// handler, and any thread may read them.
std::atomic<int> interruptNoted{0};
std::atomic<int> endingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// How many SignalsDeferred are alive; the main thread alone counts them.
int deferrals = 0;

void Note(int signal) {
  if (signal == SIGINT) {
    interruptNoted.store(1);
  } else {
    endingSignal.store(signal);
  }
}

#ifdef _WIN32

// Set once the program is safe to end: the close, log-off and shutdown
// events end the process as soon as their handler returns.
HANDLE safeToEnd = nullptr;

// Windows has no hang-up signal; its console's close, log-off and shutdown
// events end the program as a termination does.
BOOL WINAPI NoteConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      Note(SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      Note(SIGTERM);
      // The system allows about five seconds before it ends the process.
      WaitForSingleObject(safeToEnd, 4500);
      return TRUE;
    default:
      return FALSE;
  }
}

#else

// A pipe that the handler writes a byte into, so that a wait for input or
// output wakes on a signal that came just before it began.
int wakeRead = -1;
int wakeWrite = -1;

extern "C" void NoteSignal(int signal) {
  const int saved = errno;
  Note(signal);
  if (wakeWrite >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wakeWrite, &byte, 1);
  }
  errno = saved;
}

bool Wait(int descriptor, short events) {
  for (;;) {
    if (deferrals == 0 && SignalPending()) return false;
    pollfd ready[2] = {{descriptor, events, 0}, {wakeRead, POLLIN, 0}};
    const int count = ::poll(ready, wakeRead >= 0 ? 2 : 1, -1);
    if (count < 0 && errno == EINTR) continue;
    if (count > 0 && ready[1].revents != 0) {
      char bytes[64];
      while (::read(wakeRead, bytes, sizeof bytes) > 0) {
      }
      continue;
    }
    return true;  // ready, or an error that the read or write itself reports
  }
}

#endif

}  // namespace

void InstallSignalHandlers() {
#ifdef _WIN32
  safeToEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(NoteConsoleEvent, TRUE);
#else
  int wake[2];
  if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead = wake[0];
    wakeWrite = wake[1];
  }
  struct sigaction action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read or write that waits returns, so that the program
  // can act on the signal.
  action.sa_flags = 0;
  for (int signal : {SIGINT, SIGHUP, SIGTERM}) sigaction(signal, &action, nullptr);
#endif
}

bool SignalPending() {
  return interruptNoted.load() != 0 || endingSignal.load() != 0;
}

bool WaitToRead([[maybe_unused]] int descriptor) {
#ifdef _WIN32
  return true;
#else
  return Wait(descriptor, POLLIN);
#endif
}

bool WaitToWrite([[maybe_unused]] int descriptor) {
#ifdef _WIN32
  return true;
#else
  return Wait(descriptor, POLLOUT);
#endif
}

void Checkpoint() {
  if (deferrals > 0) return;
  if (int signal = endingSignal.load()) throw HangUp{signal};
  if (interruptNoted.exchange(0) != 0) throw Interrupted{};
}

SignalsDeferred::SignalsDeferred() {
  ++deferrals;
}

SignalsDeferred::~SignalsDeferred() {
  --deferrals;
}

void EndBySignal(int signal) {
#ifdef _WIN32
  if (safeToEnd != nullptr) SetEvent(safeToEnd);
  // What a process ended by Ctrl-C returns: STATUS_CONTROL_C_EXIT.
  ExitProcess(signal == SIGINT ? 0xC000013AU : 1U);
#else
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal);
  std::_Exit(128 + signal);  // should the signal not end the program
#endif
}

int InterruptSignal() {
  return SIGINT;
}
