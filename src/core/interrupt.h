// Interrupts and hang-ups. Ctrl-C (SIGINT; on Windows CTRL_C_EVENT and
// CTRL_BREAK_EVENT) stops the command at work; a hang-up or a termination
// (SIGHUP, SIGTERM; on Windows the console's close, log-off and shutdown
// events) ends the program, after the roster's unsaved changes are written
// to a recovery file.
//
// The handlers only note the signal. The program acts on it at safe points,
// where the roster is whole: the reads and writes of the console (a read or
// write that waits returns when a signal comes), and the long loops of
// loading, listing, sorting and saving. A safe point throws, so that what
// was half done is dropped on the way out.
#pragma once

// Thrown at a safe point after Ctrl-C: the command at work stops. Unless
// outputKept, what it was writing is dropped.
struct Interrupted {
  bool outputKept = false;  // the command wrote last words that must show
};

// Thrown at a safe point after a hang-up or a termination: the program ends
// by that signal once the roster is safe.
struct HangUp {
  int signal;
};

// Makes Ctrl-C, hang-ups and terminations noted rather than fatal. Called
// once, by main; until then (as in tests) the system's defaults hold.
void InstallSignalHandlers();

// True when a signal is noted that no safe point has acted on yet. Any
// thread may ask; it takes nothing away.
bool SignalPending();

// Waits until descriptor can be read (or written) without waiting; false
// when a signal is noted first, for the caller to act on at its safe point.
// Where no handlers are installed it waits for the descriptor alone; on
// Windows the read or the write itself waits. A signal that asks nothing of
// a safe point (the window's new size) wakes the wait too: woken, if any,
// is told so before it goes on waiting.
bool WaitToRead(int descriptor, void (*woken)() = nullptr);
bool WaitToWrite(int descriptor, void (*woken)() = nullptr);

// The safe point: throws HangUp when the program must end, or Interrupted
// after Ctrl-C (which it then takes away); otherwise nothing. Only the main
// thread acts on signals.
void Checkpoint();

// Notes that the terminal of standard input hung up, which ended its input:
// the kernel signals only the shell, which passes the hang-up on later, if
// at all. Noted as that signal would be; nothing where the program started
// with hang-ups ignored (nohup).
void NoteTerminalHangUp();

// Notes that the reader of standard output has gone (a write failed with
// EPIPE): the session ends as at a hang-up, by the signal that a broken
// pipe gives, once the unsaved changes are kept. Nothing on Windows.
void NoteOutputBroken();

// Within its life, safe points do nothing and signals stay noted: for work
// that must not stop halfway, such as writing a file in place or the
// recovery file itself.
class SignalsDeferred {
 public:
  SignalsDeferred();
  ~SignalsDeferred();
  SignalsDeferred(const SignalsDeferred&) = delete;
  SignalsDeferred& operator=(const SignalsDeferred&) = delete;
};

// Within its life, Ctrl-C stays noted while safe points act on hang-ups and
// terminations alone: for the report of a command whose effect is done,
// which is shown whole however long the terminal takes. The Ctrl-C acts
// where the program next waits for input.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

// While it lives, the main thread waits in a read of the console, where the
// roster is whole and no command is changing it. A termination that comes
// meanwhile on a thread of its own (the close of a Windows console, which
// ends the process within seconds) may take the read over and end the
// program from there, through the ending that an EndsWhileReading set, without
// waiting for the read to return; a read that returns then waits here until
// the program has ended. Its construction is a safe point for a termination
// noted just before, which the read would otherwise wait through.
class ReadWaiting {
 public:
  ReadWaiting();
  ~ReadWaiting();
  ReadWaiting(const ReadWaiting&) = delete;
  ReadWaiting& operator=(const ReadWaiting&) = delete;
};

// What ends the program by a termination that takes a read over: it keeps
// the roster's unsaved changes and ends the program by the signal, never
// returning. Any thread may call it; the main thread meanwhile waits.
using EndingWhileReading = void (*)(int signal);

// While it lives, terminations that come during a read end the program
// through ending; otherwise (as in tests, and before the menu) they wait for
// the main thread's safe point.
class EndsWhileReading {
 public:
  explicit EndsWhileReading(EndingWhileReading ending);
  ~EndsWhileReading();
  EndsWhileReading(const EndsWhileReading&) = delete;
  EndsWhileReading& operator=(const EndsWhileReading&) = delete;
};

// The signal that Ctrl-C gives, for platform::EndBySignal.
int InterruptSignal();
