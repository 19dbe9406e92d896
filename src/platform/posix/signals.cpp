// Signals on POSIX systems: sigaction handlers that pass the signal on and
// write a byte into a pipe, which a wait for input or output watches beside
// its descriptor, so that a signal that came just before the wait began
// still ends it.
#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace platform {

namespace {

SignalNote noted = nullptr;

// The pipe that the handler writes a byte into.
int wakeRead = -1;
int wakeWrite = -1;

extern "C" void PassOnSignal(int signal) {
  const int saved = errno;
  noted(signal);
  if (wakeWrite >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wakeWrite, &byte, 1);
  }
  errno = saved;
}

}  // namespace

void InstallSignalHandlers(SignalNote note) {
  noted = note;
  int wake[2];
  if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead = wake[0];
    wakeWrite = wake[1];
  }
  struct sigaction action = {};
  action.sa_handler = PassOnSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read or write that waits returns, so that the program
  // can act on the signal.
  action.sa_flags = 0;
  for (int signal : {SIGINT, SIGHUP, SIGTERM}) sigaction(signal, &action, nullptr);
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
