// Console events on Windows, which has no signals for them: a handler on a
// thread of the system's passes Ctrl-C and Ctrl-Break on as SIGINT, and the
// console's close, log-off and shutdown as SIGTERM, which the program may
// act on from that thread (a read of the console may never return).
#include "platform/signals.h"

#include <windows.h>

#include <csignal>

namespace platform {

namespace {

SignalNote noted = nullptr;
EndingNote ending = nullptr;

// Set once the program is safe to end: the close, log-off and shutdown
// events end the process as soon as their handler returns.
HANDLE safeToEnd = nullptr;

BOOL WINAPI PassOnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      noted(SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      noted(SIGTERM);
      ending(SIGTERM);
      // The system allows about five seconds before it ends the process.
      WaitForSingleObject(safeToEnd, 4500);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// Ctrl-C that the program started with ignored (SetConsoleCtrlHandler(NULL,
// TRUE) in the process that started it) stays ignored: the system then
// gives this handler no Ctrl-C.
void InstallSignalHandlers(SignalNote note, EndingNote endingNote) {
  noted = note;
  ending = endingNote;
  safeToEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(PassOnConsoleEvent, TRUE);
}

int HangUpSignal() {
  return 0;
}

int BrokenOutputSignal() {
  return 0;
}

Readiness AwaitDescriptor(int, Direction) {
  return Readiness::Failed;
}

TerminalEvents TakeTerminalEvents() {
  return {};
}

unsigned WindowSizeChanges() {
  return 0;
}

TerminalModesKept::TerminalModesKept() {}
TerminalModesKept::~TerminalModesKept() {}

void EndBySignal(int signal) {
  if (safeToEnd != nullptr) SetEvent(safeToEnd);
  // What a process ended by Ctrl-C returns: STATUS_CONTROL_C_EXIT.
  ExitProcess(signal == SIGINT ? 0xC000013AU : 1U);
}

}  // namespace platform
