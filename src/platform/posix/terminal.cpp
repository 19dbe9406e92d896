// Terminals on POSIX systems: isatty, the window size, tcflush and tcdrain,
// and the colours as ANSI escape sequences written with the text.
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <ostream>

namespace platform {

bool IsTerminal(int descriptor) {
  return isatty(descriptor) != 0;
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

void WaitUntilShown(int descriptor) {
  tcdrain(descriptor);
}

void SetColour(std::ostream& out, Colour colour) {
  out << (colour == Colour::Red     ? "\x1b[91;40m"
          : colour == Colour::Green ? "\x1b[92;40m"
                                    : "\x1b[97;40m");
}

void EndColours(std::ostream& out) {
  out << "\x1b[0m";
}

}  // namespace platform
