// The conventions of platform/conventions.h on POSIX systems, whose terminals
// and files take texts in UTF-8.
#pragma once

#include <string_view>

namespace platform {

// Text files end their lines with LF alone.
inline constexpr const char* kTextLineEnd = "\n";

// A UTF-8 byte order mark, which spreadsheets need to take the names for
// UTF-8 (they read a CSV file without one in a code page of their own).
inline constexpr std::string_view kCsvStart = "\xEF\xBB\xBF";

// Texts are UTF-8, where the bytes C2 80 to C2 9F are the C1 controls
// U+0080 to U+009F: a terminal obeys them, so they are shown, not sent.
inline constexpr bool kTextsHoldC1Controls = true;

// The full-width exclamation mark U+FF01 and the white star U+2606, in UTF-8.
inline constexpr const char* kFullWidthExclamation = "\xEF\xBC\x81";
inline constexpr const char* kWhiteStar = "\xE2\x98\x86";

// The standard streams are read and written through read(2) and write(2),
// which a signal stops where the C++ library would wait on: Ctrl-C then
// stops a read that waits for the user, and a write that waits for a slow
// terminal.
inline constexpr bool kStandardStreamsThroughSystem = true;

// Ctrl-C comes as a signal; the end of a terminal's input is the end.
inline constexpr bool kCtrlCEndsConsoleRead = false;

// Terminals erase a line by the controls written with the text ("\x1b[K").
inline constexpr bool kConsoleErasedByCalls = false;

}  // namespace platform
