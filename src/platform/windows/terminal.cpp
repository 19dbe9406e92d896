// Consoles on Windows: the console's modes and input buffer, and colours as
// the console's text attributes, which apply to what is written after them.
#include "platform/terminal.h"

#include <io.h>
#include <windows.h>

#include <ostream>

namespace platform {

// Standard input counts as a terminal where the C runtime sees a character
// device; output and errors only where they are a console, whose
// attributes colour the text.
bool IsTerminal(int descriptor) {
  if (descriptor == kStandardInput) return _isatty(descriptor) != 0;
  DWORD mode;
  return GetConsoleMode(
             GetStdHandle(descriptor == kStandardOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE),
             &mode) != 0;
}

// A console's close comes as an event of its own (signals.h), not as the
// end of its input.
bool HungUp(int) {
  return false;
}

void DropTypeAhead() {
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
}

// A console shows what it is given at once: nothing waits to be dropped.
void DropUnshownOutput() {}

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
