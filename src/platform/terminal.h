// The terminal behind the standard streams (on Windows, the console):
// whether a stream reaches one, its width, dropping what it holds, and
// colours. The streams themselves are read and written as any descriptor
// (files.h).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string_view>

namespace platform {

// The standard streams' descriptors, the same on every system.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Whether descriptor (a standard stream, or a file opened to be written)
// reaches a terminal.
bool IsTerminal(int descriptor);
// The columns of the terminal that descriptor reaches (on Windows, of the
// console's window); 0 when it does not tell.
std::size_t TerminalColumns(int descriptor);

// Whether the terminal of descriptor has hung up (its window closed, its
// line dropped): its input ended for that, not because the user ended it.
bool HungUp(int descriptor);

// Drops what was typed at the terminal of standard input and not read yet.
void DropTypeAhead();
// Drops what the terminal of standard output was given and has not shown.
void DropUnshownOutput();

// Where kConsoleErasedByCalls (Windows, whose console takes no controls):
// blanks the row of the console's cursor that descriptor writes to and
// rowsAbove rows above it, and puts the cursor at the start of the top one.
// Elsewhere nothing.
void EraseConsoleRows(int descriptor, std::size_t rowsAbove);

// Writes bytes to descriptor as far as it takes them at once: a terminal or
// a pipe whose reader does not read gets what it has room for, and the rest
// is dropped. For the last words of a program that must end.
void WriteWithoutWaiting(int descriptor, std::string_view bytes);

enum class Colour { Red, Green, White };
// What is written to out (standard output, on a terminal) after the call
// comes in the colour, on black.
void SetColour(std::ostream& out, Colour colour);
// Leaves the terminal in its own colours once out has written what it holds.
void EndColours(std::ostream& out);

}  // namespace platform
