#include "core/interrupt.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "core/work_pool.h"
#include "platform/signals.h"

namespace {

// What the handlers note. Lock-free atomics are safe to touch in a signal
// handler, and any thread may read them.
std::atomic<int> interruptNoted{0};
std::atomic<int> endingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// How many SignalsDeferred and InterruptsHeld are alive; the main thread
// counts them, or the thread that took its read over while it waits.
std::atomic<int> deferrals{0};
std::atomic<int> holds{0};

// What the main thread does, for a termination on a thread of its own: it
// may end the program only while the main thread waits in a read, and takes
// that read over first, so that the main thread cannot leave the read into
// a change of the roster meanwhile.
enum MainThread : int { kBusy, kReading, kReadTakenOver };
std::atomic<int> mainThread{kBusy};
std::atomic<EndingWhileReading> endingWhileReading{nullptr};
static_assert(std::atomic<EndingWhileReading>::is_always_lock_free);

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

// On the thread of an event that ends the program (noted already): ends it
// from here when the main thread waits in a read; returns otherwise, for
// the main thread's safe point to end it.
void EndFromHere(int signal) {
  const EndingWhileReading ending = endingWhileReading.load();
  int reading = kReading;
  if (ending == nullptr || !mainThread.compare_exchange_strong(reading, kReadTakenOver)) return;
  ending(signal);
}

// The main thread is back from a read: busy again, unless a termination
// took the read over, which ends the program meanwhile.
void LeaveRead() {
  int reading = kReading;
  if (mainThread.compare_exchange_strong(reading, kBusy)) return;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Waits until descriptor is ready, or a signal is noted that a safe point
// may act on (then false).
bool Wait(int descriptor, platform::Direction direction, void (*woken)()) {
  for (;;) {
    if (ActionPending()) return false;
    // Failed goes on too: the read or write that follows reports the error,
    // or (on Windows) does the waiting itself.
    if (platform::AwaitDescriptor(descriptor, direction) != platform::Readiness::Signaled) {
      return true;
    }
    if (woken != nullptr && !ActionPending()) woken();
  }
}

}  // namespace

void InstallSignalHandlers() {
  platform::InstallSignalHandlers(Note, EndFromHere);
}

bool SignalPending() {
  return interruptNoted.load() != 0 || endingSignal.load() != 0;
}

bool WaitToRead(int descriptor, void (*woken)()) {
  return Wait(descriptor, platform::Direction::Read, woken);
}

bool WaitToWrite(int descriptor, void (*woken)()) {
  return Wait(descriptor, platform::Direction::Write, woken);
}

void Checkpoint() {
  if (deferrals > 0) return;
  if (int signal = endingSignal.load()) throw HangUp{signal};
  if (holds == 0 && interruptNoted.exchange(0) != 0) throw Interrupted{};
}

void NoteTerminalHangUp() {
  if (int signal = platform::HangUpSignal()) Note(signal);
}

void NoteOutputBroken() {
  if (int signal = platform::BrokenOutputSignal()) Note(signal);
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

// The mark comes before the look at what was noted, and EndFromHere notes
// before it looks at the mark: a termination either sees the read or is
// seen here.
ReadWaiting::ReadWaiting() {
  mainThread.store(kReading);
  if (deferrals > 0) return;
  if (int signal = endingSignal.load()) {
    LeaveRead();
    throw HangUp{signal};
  }
}

ReadWaiting::~ReadWaiting() {
  LeaveRead();
}

EndsWhileReading::EndsWhileReading(EndingWhileReading ending) {
  endingWhileReading.store(ending);
}

EndsWhileReading::~EndsWhileReading() {
  endingWhileReading.store(nullptr);
}

int InterruptSignal() {
  return SIGINT;
}

namespace {

// A signal stops the parts of work on the pool at their next block, for the
// main thread to act on at its safe point once they have ended.
[[maybe_unused]] const bool partsStop = (SetPartStopHook(&SignalPending), true);

}  // namespace
