// The terminal behind the standard streams (on Windows, the console):
// whether a stream reaches one, its width, dropping what it holds, and
// colours. The streams themselves are read and written as any descriptor
// (files.h).
#pragma once

#include <cstddef>
#include <iosfwd>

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

// Drops what was typed at the terminal of standard input and not read yet.
void DropTypeAhead();
// Drops what the terminal of standard output was given and has not shown.
void DropUnshownOutput();
// Waits until the terminal of descriptor has shown what it was given, so
// that DropUnshownOutput cannot drop it; a signal ends the wait early.
void WaitUntilShown(int descriptor);

enum class Colour { Red, Green, White };
// What is written to out (standard output, on a terminal) after the call
// comes in the colour, on black.
void SetColour(std::ostream& out, Colour colour);
// Leaves the terminal in its own colours once out has written what it holds.
void EndColours(std::ostream& out);

}  // namespace platform
