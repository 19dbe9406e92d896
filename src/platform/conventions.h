// What the program does differently on each system by design, each a named
// constant of the system. The build puts the folder of the system it builds
// for on the include path; the values, each with its reason, are in
// posix/system_conventions.h and windows/system_conventions.h:
//
//   kTextLineEnd           the line end of the text files the program writes
//   kCsvStart              the bytes a CSV file starts with
//   kTextsHoldC1Controls   whether texts can hold C1 controls (U+0080 to
//                          U+009F), which a terminal would obey
//   kFullWidthExclamation  the program's two texts that are not ASCII, in
//   kWhiteStar             the encoding of the system's terminals
//   kStandardStreamsThroughSystem
//                          whether the standard streams are read and written
//                          through platform::ReadSome and WriteSome
//   kCtrlCEndsConsoleRead  whether Ctrl-C ends a terminal's read as the end of
//                          input would
//   kConsoleErasedByCalls  whether a line on the terminal is erased by calls
//                          of the console's (terminal.h) rather than by the
//                          controls written with the text
#pragma once

#include "system_conventions.h"
