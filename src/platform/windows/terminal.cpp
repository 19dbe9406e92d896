// Consoles on Windows: the console's modes and input buffer, and colours as
// the console's text attributes, which apply to what is written after them.
#include "platform/terminal.h"

#include <io.h>
#include <windows.h>

#include <ostream>

namespace platform {

namespace {

// The handle that output to descriptor goes to.
HANDLE OutputHandle(int descriptor) {
  if (descriptor == kStandardOutput) return GetStdHandle(STD_OUTPUT_HANDLE);
  if (descriptor == kStandardError) return GetStdHandle(STD_ERROR_HANDLE);
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

}  // namespace

// Standard input counts as a terminal where the C runtime sees a character
// device; output only where it is a console, whose attributes colour the
// text.
bool IsTerminal(int descriptor) {
  if (descriptor == kStandardInput) return _isatty(descriptor) != 0;
  DWORD mode;
  return GetConsoleMode(OutputHandle(descriptor), &mode) != 0;
}

std::size_t TerminalColumns(int descriptor) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(OutputHandle(descriptor), &info)) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

// A console's close comes as an event of its own (signals.h), not as the
// end of its input.
bool HungUp(int) {
  return false;
}

void DropTypeAhead() {
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
}

// A console shows what it is given at once: nothing waits to be dropped,
// nor to be shown.
void DropUnshownOutput() {}
void WaitUntilShown(int) {}

// Written as any write is: a console takes what it is written at once.
void WriteWithoutWaiting(int descriptor, std::string_view bytes) {
  _write(descriptor, bytes.data(), static_cast<unsigned>(bytes.size()));
}

void SetColour(std::ostream& out, Colour colour) {
  // What the stream still holds must reach the console in the colours of
  // before.
  out.flush();
  WORD attribute = colour == Colour::Red ? 12 : colour == Colour::Green ? 10 : 15;
  SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), attribute);
}

// The console keeps the attribute last set, bright white: the program's
// normal colour, set back after every coloured piece.
void EndColours(std::ostream&) {}

}  // namespace platform
