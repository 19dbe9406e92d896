#include "interrupt.h"

#include <atomic>
#include <csignal>

#include "platform/signals.h"

namespace {

// What the handlers note. Lock-free atomics are safe to touch in a signal
// handler, and any thread may read them.
std::atomic<int> interruptNoted{0};
std::atomic<int> endingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// How many SignalsDeferred and InterruptsHeld are alive; the main thread
// alone counts them.
int deferrals = 0;
int holds = 0;

// Whether a safe point of the main thread would act on a signal now.
bool ActionPending() {
  return deferrals == 0 && (endingSignal.load() != 0 || (holds == 0 && interruptNoted.load() != 0));
}

void Note(int signal) {
  if (signal == SIGINT) {
    interruptNoted.store(1);
  } else {
    endingSignal.store(signal);
  }
}

// Waits until descriptor is ready, or a signal is noted that a safe point
// may act on (then false).
bool Wait(int descriptor, platform::Direction direction) {
  for (;;) {
    if (ActionPending()) return false;
    // Failed goes on too: the read or write that follows reports the error,
    // or (on Windows) does the waiting itself.
    if (platform::AwaitDescriptor(descriptor, direction) != platform::Readiness::Signaled) {
      return true;
    }
  }
}

}  // namespace

void InstallSignalHandlers() {
  platform::InstallSignalHandlers(Note);
}

bool SignalPending() {
  return interruptNoted.load() != 0 || endingSignal.load() != 0;
}

bool WaitToRead(int descriptor) {
  return Wait(descriptor, platform::Direction::Read);
}

bool WaitToWrite(int descriptor) {
  return Wait(descriptor, platform::Direction::Write);
}

void Checkpoint() {
  if (deferrals > 0) return;
  if (int signal = endingSignal.load()) throw HangUp{signal};
  if (holds == 0 && interruptNoted.exchange(0) != 0) throw Interrupted{};
}

void NoteTerminalHangUp() {
  if (int signal = platform::HangUpSignal()) Note(signal);
}

SignalsDeferred::SignalsDeferred() {
  ++deferrals;
}

SignalsDeferred::~SignalsDeferred() {
  --deferrals;
}

InterruptsHeld::InterruptsHeld() {
  ++holds;
}

InterruptsHeld::~InterruptsHeld() {
  --holds;
}

int InterruptSignal() {
  return SIGINT;
}
