// The conventions of platform/conventions.h on Windows, whose consoles take
// texts in their code page: 936, GBK, on Chinese-language Windows, where the
// program's users are.
#pragma once

#include <string_view>

namespace platform {

// Text files end their lines with CR LF, as a text-mode stream writes them.
inline constexpr const char* kTextLineEnd = "\r\n";

// Nothing: the names are in the console's code page, as a spreadsheet on
// this system reads a CSV file, and a UTF-8 byte order mark would tell it
// otherwise.
inline constexpr std::string_view kCsvStart = "";

// Texts are GBK, where the bytes C2 80 to C2 9F are a Chinese character, not
// a C1 control: they are written as they are.
inline constexpr bool kTextsHoldC1Controls = false;

// The full-width exclamation mark U+FF01 and the white star U+2606, in GBK
// (code page 936).
inline constexpr const char* kFullWidthExclamation = "\xA3\xA1";
inline constexpr const char* kWhiteStar = "\xA1\xEE";

// The standard streams stay the C++ library's: Ctrl-C ends a console read by
// itself, and a console takes what it is written at once. Nothing throws
// from a write then, and a failing one stays silent.
inline constexpr bool kStandardStreamsThroughSystem = false;

// Ctrl-C ends a console read as the end of input would, while its event's
// handler runs on a thread of its own: the end of a console's input may be
// a Ctrl-C that is noted a moment later.
inline constexpr bool kCtrlCEndsConsoleRead = true;

// The console takes no controls unless asked to, which older consoles
// cannot: a line is erased by the console's own calls.
inline constexpr bool kConsoleErasedByCalls = true;

}  // namespace platform
