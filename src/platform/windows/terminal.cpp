// Consoles on Windows: the console's modes and input buffer, and colours as
// the console's text attributes, which apply to what is written after them.
#include "platform/terminal.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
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

// A console shows what it is given at once: nothing waits to be dropped.
void DropUnshownOutput() {}

// A console that wraps its lines anew at a new width (as consoles of
// Windows 10 on do) wraps a line onto more rows when it gets narrower.
void EraseConsoleRows(int descriptor, std::size_t rowsAbove) {
  const HANDLE console = OutputHandle(descriptor);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return;
  const SHORT above = static_cast<SHORT>(std::min<std::size_t>(rowsAbove, info.dwCursorPosition.Y));
  const COORD top{0, static_cast<SHORT>(info.dwCursorPosition.Y - above)};
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(above + 1);
  DWORD written = 0;
  FillConsoleOutputCharacterA(console, ' ', cells, top, &written);
  FillConsoleOutputAttribute(console, info.wAttributes, cells, top, &written);
  SetConsoleCursorPosition(console, top);
}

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
