#include "progress.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <ostream>
#include <thread>
#include <utility>

#include "console.h"
#include "core/work_pool.h"
#include "interrupt.h"
#include "messages.h"
#include "text.h"

namespace {

// ---- Texts ----

// What each task does, as its line begins.
const char* TaskTemplate(ProgressTask task) {
  switch (task) {
    case ProgressTask::Loading:
      // TRANSLATORS: %1 is the name of the file.
      return MessageId("Loading %1");
    case ProgressTask::Saving:
      // TRANSLATORS: %1 is the name of the file.
      return MessageId("Saving %1");
    case ProgressTask::Searching:
      return MessageId("Searching the roster");
    case ProgressTask::Statistics:
      return MessageId("Computing the statistics");
    case ProgressTask::SortingByStuNo:
      return MessageId("Sorting by StuNo");
    case ProgressTask::SortingByName:
      return MessageId("Sorting by Name");
    case ProgressTask::SortingByGender:
      return MessageId("Sorting by Gender");
    case ProgressTask::SortingByPhone:
      return MessageId("Sorting by Phone");
    case ProgressTask::SortingByWechat:
      return MessageId("Sorting by WeChat");
    case ProgressTask::SortingByDormitory:
      return MessageId("Sorting by Dormitory");
    case ProgressTask::SortingByScore:
      return MessageId("Sorting by Score");
  }
  return "";
}

// TRANSLATORS: the line of long work: what it does (%1), how far it has
// come in percent (%2), and the time left once it can be told (%3).
constexpr const char* kDone = MessageId("%1: %2%");
constexpr const char* kSecondsLeft = MessageId("%1: %2% (about %3 s left)");
constexpr const char* kMinutesLeft = MessageId("%1: %2% (about %3 min left)");

// ---- Columns ----

// The bytes of the character that begins text: a well-formed UTF-8
// sequence, or one byte.
std::size_t CharacterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0xC2   ? 1
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 1;
  if (length > text.size()) return 1;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// The longest start of text, whole characters, that takes at most columns.
std::string_view StartWithin(std::string_view text, std::size_t columns) {
  std::size_t end = 0, taken = 0;
  while (end < text.size()) {
    const std::size_t length = CharacterLength(text.substr(end));
    const std::size_t width = MessageWidth(text.substr(end, length));
    if (taken + width > columns) break;
    taken += width;
    end += length;
  }
  return text.substr(0, end);
}

// The longest end of text, whole characters, that takes at most columns.
std::string_view EndWithin(std::string_view text, std::size_t columns) {
  std::string_view end = text;
  while (DisplayWidth(end) > columns) end.remove_prefix(CharacterLength(end));
  return end;
}

// A file's name takes at most this many columns of the line, so that the
// rest of it fits a terminal of 80.
constexpr std::size_t kFileColumns = 40;

// The time left is told once the work has run this long and done this
// share: the rate before is no rate.
constexpr std::chrono::seconds kEstimateAfter{1};
constexpr double kEstimateFrom = 0.05;
// From this many seconds left on, the time is told in minutes.
constexpr std::chrono::seconds kMinutesFrom{90};

}  // namespace

std::string ProgressTaskText(ProgressTask task, std::string_view file) {
  std::string shortened;
  if (DisplayWidth(file) > kFileColumns) {
    shortened = "...";
    shortened += EndWithin(file, kFileColumns - shortened.size());
    file = shortened;
  }
  return Format(Translated(TaskTemplate(task)), file);
}

std::string ProgressText(std::string_view task, int percent,
                         std::optional<std::chrono::seconds> left) {
  if (!left) return Format(Translated(kDone), task, percent);
  if (*left < kMinutesFrom) return Format(Translated(kSecondsLeft), task, percent, left->count());
  const auto minutes = std::chrono::round<std::chrono::minutes>(*left);
  return Format(Translated(kMinutesLeft), task, percent, minutes.count());
}

ProgressLine::ProgressLine(std::ostream& out, std::string task, Clock::time_point start,
                           Timing timing)
    : out_(out), task_(std::move(task)), start_(start), timing_(timing) {}

bool ProgressLine::Due(Clock::time_point now) const {
  return now - start_ >= timing_.delay && (!drawnAt_ || now - *drawnAt_ >= timing_.interval);
}

void ProgressLine::Show(double done, Clock::time_point now, std::size_t columns) {
  drawnAt_ = now;
  done = std::clamp(done, 0.0, 1.0);
  percent_ = std::max(percent_, std::min(99, static_cast<int>(done * 100)));
  std::optional<std::chrono::seconds> left;
  const std::chrono::duration<double> elapsed = now - start_;
  if (elapsed >= kEstimateAfter && done >= kEstimateFrom) {
    const double seconds = elapsed.count() * (1 - done) / done;
    left = std::chrono::seconds(std::max(1L, std::lround(seconds)));
  }
  const std::size_t room = columns > 1 ? columns - 1 : 1;
  std::string text = ProgressText(task_, percent_, left);
  if (MessageWidth(text) > room) text = ProgressText(task_, percent_, std::nullopt);
  if (MessageWidth(text) > room) text = std::string(StartWithin(text, room));
  if (shown_ && text == text_) return;
  const std::size_t width = MessageWidth(text);
  // A shorter text than the one shown covers the rest of it with blanks.
  const std::size_t rest = shown_ && columns_ > width ? columns_ - width : 0;
  out_ << '\r' << text << std::string(rest, ' ') << std::string(rest, '\b');
  out_.flush();
  text_ = std::move(text);
  columns_ = width;
  shown_ = true;
}

void ProgressLine::Erase() {
  if (!shown_) return;
  out_ << '\r' << std::string(columns_, ' ') << '\r';
  out_.flush();
  text_.clear();
  columns_ = 0;
  shown_ = false;
}

// ---- Long work ----

struct LongWork::State {
  State(Console& console, std::string task, std::vector<double> stepWeights)
      : io(console),
        line(io.errors(), std::move(task), ProgressLine::Clock::now(),
             {io.progressDelay(), io.progressInterval()}),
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

  // Draws the line when it is due, after what standard output holds.
  void Draw() {
    const ProgressLine::Clock::time_point now = ProgressLine::Clock::now();
    if (!line.Due(now)) return;
    {
      // Work that must not stop halfway (the students on their way to a
      // new order) may draw: writing out standard output here is no safe
      // point.
      SignalsDeferred deferred;
      io.Flush();
    }
    line.Show(Done(), now, io.ErrorColumns());
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  Console& io;
  ProgressLine line;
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

// The work whose line may show; none where no line shows.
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
  Console& io = console();
  if (current.load() != nullptr || !io.ProgressShows()) return;
  state_ = std::make_unique<State>(io, ProgressTaskText(task, io.ShownInErrors(file)),
                                   std::move(weights));
  current.store(state_.get());
}

LongWork::~LongWork() {
  if (!state_) return;
  current.store(nullptr);
  if (!state_->line.shown()) return;
  state_->line.Erase();
  // Ctrl-C drops what the terminal was given and has not shown: the line
  // must be gone from the screen first.
  if (std::uncaught_exceptions() > state_->uncaught) state_->io.ShowErrorsNow();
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
  work->Draw();
}

void ProgressAdd(std::uint64_t units) {
  LongWork::State* work = current.load(std::memory_order_relaxed);
  if (work == nullptr) return;
  if (work->mainThread != std::this_thread::get_id()) {
    work->otherDone.fetch_add(units, std::memory_order_relaxed);
    return;
  }
  work->mainDone += units;
  work->Draw();
}

void ProgressRecount(std::uint64_t done) {
  LongWork::State* work = MainThreadsWork();
  if (work == nullptr) return;
  work->mainDone = done;
  work->otherDone.store(0, std::memory_order_relaxed);
}

void ProgressAside() {
  if (LongWork::State* work = MainThreadsWork()) work->line.Erase();
}

namespace {

// While the work pool's threads work, the thread that waits for them keeps
// its line going (on the main thread; elsewhere this draws nothing).
[[maybe_unused]] const bool waitingDraws = (SetWaitingHook([] { ProgressAdd(0); }), true);

}  // namespace
