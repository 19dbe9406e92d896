// Terminals on POSIX systems: isatty, the window size, tcflush,
// poll for a hang-up, and the colours as ANSI escape sequences written with
// the text.
#include "platform/terminal.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>

namespace platform {

bool IsTerminal(int descriptor) {
  return isatty(descriptor) != 0;
}

// A terminal that hung up no longer answers as a terminal, but its
// descriptor is still a character device, and poll reports the hang-up.
bool HungUp(int descriptor) {
  struct stat status;
  pollfd ready{descriptor, POLLIN, 0};
  return ::fstat(descriptor, &status) == 0 && S_ISCHR(status.st_mode) &&
         ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLHUP) != 0;
}

std::size_t TerminalColumns(int descriptor) {
  winsize size{};
  if (::ioctl(descriptor, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void DropTypeAhead() {
  tcflush(kStandardInput, TCIFLUSH);
}

void DropUnshownOutput() {
  tcflush(kStandardOutput, TCOFLUSH);
}

// A file waits for no reader: it is written whole. A terminal is written
// through a description of its own that does not wait, opened anew by its
// name, so that the one the program shares with the shell keeps its modes.
// Anything else (a pipe) takes up to PIPE_BUF bytes whole without waiting
// once poll finds room in it.
void WriteWithoutWaiting(int descriptor, std::string_view bytes) {
  struct stat status;
  if (::fstat(descriptor, &status) != 0) return;
  if (S_ISREG(status.st_mode)) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return;
  }
  char name[PATH_MAX];
  if (::isatty(descriptor) != 0 && ::ttyname_r(descriptor, name, sizeof name) == 0) {
    const int own = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(own, bytes.data(), bytes.size());
    ::close(own);
    return;
  }
  pollfd ready{descriptor, POLLOUT, 0};
  if (bytes.size() <= PIPE_BUF && ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0) {
    [[maybe_unused]] const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
  }
}

void EraseConsoleRows(int, std::size_t) {}

void SetColour(std::ostream& out, Colour colour) {
  out << (colour == Colour::Red     ? "\x1b[91;40m"
          : colour == Colour::Green ? "\x1b[92;40m"
                                    : "\x1b[97;40m");
}

void EndColours(std::ostream& out) {
  out << "\x1b[0m";
}

}  // namespace platform
