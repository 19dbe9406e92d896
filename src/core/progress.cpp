#include "core/progress.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <utility>

#include "core/work_pool.h"

namespace {

// The display of the session, if one registered.
ProgressDisplay* display = nullptr;

}  // namespace

ProgressShown::ProgressShown(ProgressDisplay& shown) : previous_(display) {
  display = &shown;
}

ProgressShown::~ProgressShown() {
  display = previous_;
}

struct LongWork::State {
  State(ProgressDisplay& shownOn, std::vector<double> stepWeights)
      : display(shownOn),
        weights(std::move(stepWeights)),
        mainThread(std::this_thread::get_id()),
        uncaught(std::uncaught_exceptions()) {
    for (double weight : weights) sum += weight;
  }

  // The share of the whole work done: the steps before the one at hand, and
  // the part of it that the threads counted.
  double Done() const {
    if (step == kNone) return 0;
    if (step >= weights.size() || sum <= 0) return 1;
    const std::uint64_t counted = mainDone + otherDone.load(std::memory_order_relaxed);
    const double share =
        total == 0 ? 1 : std::min(1.0, static_cast<double>(counted) / static_cast<double>(total));
    return (before + weights[step] * share) / sum;
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  ProgressDisplay& display;
  std::vector<double> weights;
  double sum = 0;
  double before = 0;  // the weights of the steps done
  std::size_t step = kNone;
  std::uint64_t total = 0;
  std::uint64_t mainDone = 0;  // counted by the main thread
  // Counted by the threads of the work pool.
  std::atomic<std::uint64_t> otherDone{0};
  std::thread::id mainThread;
  int uncaught;  // exceptions on their way when the work began
};

namespace {

// The work that shows; none where nothing shows.
std::atomic<LongWork::State*> current{nullptr};

// The work at hand when the main thread asks.
LongWork::State* MainThreadsWork() {
  LongWork::State* work = current.load(std::memory_order_relaxed);
  return work != nullptr && work->mainThread == std::this_thread::get_id() ? work : nullptr;
}

}  // namespace

LongWork::LongWork(ProgressTask task, std::uint64_t total, std::string_view file) {
  if (total == 0) return;
  Begin(task, file, {1});
  // Inside other work, this one counts nothing of its own.
  if (state_) ProgressStep(total);
}

LongWork::LongWork(ProgressTask task, std::vector<double> weights) {
  Begin(task, {}, std::move(weights));
}

void LongWork::Begin(ProgressTask task, std::string_view file, std::vector<double> weights) {
  if (current.load() != nullptr || display == nullptr || !display->Begin(task, file)) return;
  state_ = std::make_unique<State>(*display, std::move(weights));
  current.store(state_.get());
}

LongWork::~LongWork() {
  if (!state_) return;
  current.store(nullptr);
  state_->display.End(std::uncaught_exceptions() > state_->uncaught);
}

void ProgressStep(std::uint64_t total) {
  LongWork::State* work = MainThreadsWork();
  if (work == nullptr) return;
  if (work->step != LongWork::State::kNone && work->step < work->weights.size()) {
    work->before += work->weights[work->step];
  }
  ++work->step;
  work->total = total;
  work->mainDone = 0;
  work->otherDone.store(0, std::memory_order_relaxed);
  work->display.Update(work->Done());
}

void ProgressAdd(std::uint64_t units) {
  LongWork::State* work = current.load(std::memory_order_relaxed);
  if (work == nullptr) return;
  if (work->mainThread != std::this_thread::get_id()) {
    work->otherDone.fetch_add(units, std::memory_order_relaxed);
    return;
  }
  work->mainDone += units;
  work->display.Update(work->Done());
}

void ProgressRecount(std::uint64_t done) {
  LongWork::State* work = MainThreadsWork();
  if (work == nullptr) return;
  work->mainDone = done;
  work->otherDone.store(0, std::memory_order_relaxed);
}

void ProgressAside() {
  if (LongWork::State* work = MainThreadsWork()) work->display.Aside();
}

void ProgressRefresh() {
  if (LongWork::State* work = MainThreadsWork()) work->display.Update(work->Done());
}

namespace {

// While the work pool's threads work, the thread that waits for them keeps
// its line going (on the main thread; elsewhere this draws nothing).
[[maybe_unused]] const bool waitingDraws = (SetWaitingHook(ProgressRefresh), true);

}  // namespace
