// The worker threads of the run: large loads, sorts, listings, searches,
// statistics and saves split their work into parts that run on every
// processor the process may use.
//
// One pool serves the whole run. Its threads start at the first work that
// wants them, one for each usable processor but the calling thread's, and
// then wait for work. Whatever runs on it keeps these promises:
// - Stop: every part gets a std::stop_token, asked to stop when another part
//   throws or a signal is pending (PartStopped); a part looks at it between
//   blocks of its work and ends early when asked.
// - Progress: parts count what they do (ProgressAdd) on the thread they run
//   on; the calling thread alone draws, also while it waits for the others.
// - Errors: an exception in any part stops the others and is thrown on the
//   calling thread once every part has ended; the first one wins.
// - Fallback: where no thread can be started (a limit on processes, no
//   memory for one), or when the pool is busy (work inside a part), the
//   calling thread runs every part itself, one after the other.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/text.h"

// What the pool asks of the rest of the program, set once at start-up by
// whoever provides it: whether a signal wants the work to stop, and what the
// calling thread does now and then while it waits (draw the progress line).
// Both may be left unset. Each returns the hook it replaces.
using PartStopHook = bool (*)();
using WaitingHook = void (*)();
PartStopHook SetPartStopHook(PartStopHook signalPending);
WaitingHook SetWaitingHook(WaitingHook waiting);

// Calls the waiting hook: for a calling thread that works on while the
// parts run, such as one writing out what they made.
void KeepWaitingShown();

// True when the part holding stop should end now: another part failed, or a
// signal is pending for the calling thread to act on.
bool PartStopped(const std::stop_token& stop);

// A callable passed on without a copy, so that handing work to the pool
// allocates nothing: it must outlive the call it is given to.
template <typename Signature>
class CallableRef;
template <typename Result, typename... Args>
class CallableRef<Result(Args...)> {
 public:
  CallableRef() = default;
  template <typename Callable>
  requires(!std::is_same_v<std::remove_cvref_t<Callable>, CallableRef>)
      CallableRef(Callable&& callable)  // NOLINT: converts like std::function
      : object_(const_cast<void*>(static_cast<const void*>(&callable))),
        call_([](void* object, Args... args) -> Result {
          return (*static_cast<std::remove_reference_t<Callable>*>(object))(
              std::forward<Args>(args)...);
        }) {}
  Result operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }
  explicit operator bool() const { return call_ != nullptr; }

 private:
  void* object_ = nullptr;
  Result (*call_)(void*, Args...) = nullptr;
};

class WorkPool {
 public:
  using Part = CallableRef<void(std::size_t part, std::stop_token stop)>;
  using Own = CallableRef<void()>;
  using StartThread = std::function<std::jthread(std::function<void(std::stop_token)>)>;

  // A pool of up to workers threads, started at the first Run by start
  // (which may throw, as std::jthread's constructor does, when none can be
  // started: the pool then has the threads started before).
  explicit WorkPool(std::size_t workers, StartThread start = {});
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // Parts that Run does at once: the threads started and the caller's.
  std::size_t Width();

  // Runs own on the calling thread, then helps with parts, while the pool's
  // threads run part(0), ..., part(parts - 1) in any order; returns when
  // every part and own have ended, and throws the first exception of any of
  // them then. A part not yet begun when one fails is skipped. Run itself
  // allocates nothing and throws nothing but what the parts throw: where it
  // has no memory for a stop of its own, the parts run on unstoppable.
  void Run(std::size_t parts, Part part, Own own = {});

 private:
  struct Job;
  void Start();
  void Serve();
  static void RunInline(std::size_t parts, Part part, Own own);

  std::size_t wanted_;
  StartThread start_;
  std::once_flag started_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a new job, or the end
  std::condition_variable done_;  // a thread left the job
  Job* job_ = nullptr;
  std::size_t generation_ = 0;
  bool busy_ = false;
  bool quit_ = false;  // the pool's end
  std::vector<std::jthread> threads_;
};

// The run's pool, sized to the processors this process may use.
WorkPool& Pool();

// Parts worth making of count items when each part should hold at least
// least items: as many as the pool runs at once, fewer for little work.
std::size_t PartsFor(std::size_t count, std::size_t least);

// Where part of parts begins among count items: the items of part are
// [PartBegin(count, parts, part), PartBegin(count, parts, part + 1)).
inline std::size_t PartBegin(std::size_t count, std::size_t parts, std::size_t part) {
  // count * part / parts, which cannot overflow.
  return count / parts * part + count % parts * part / parts;
}

// Runs first on the calling thread and second on the pool, and returns when
// both have ended; an exception of either is thrown here after that (the
// other asked to stop, when it takes a std::stop_token). Where no thread can
// be started, second runs after first on the calling thread.
template <typename First, typename Second>
void RunBoth(First&& first, Second&& second) {
  Pool().Run(
      1,
      [&](std::size_t, std::stop_token stop) {
        if constexpr (std::is_invocable_v<Second&, std::stop_token>) {
          second(std::move(stop));
        } else {
          second();
        }
      },
      [&] { first(); });
}

// The text that FormatInPieces keeps in flight at most, in all: pieces are
// formatted ahead of the write only while the pieces formatted and not yet
// written (as large as the largest piece so far) fit in it, two at least.
inline constexpr std::size_t kPiecesInFlightBytes = std::size_t{16} << 20;

namespace work_pool_detail {

// The order of FormatInPieces' work, which holds the pieces' texts in
// slots: format(slot, piece) formats piece into slot and returns the bytes
// the slot holds now; write(slot, piece) writes it. Runs write for every
// piece in order on the calling thread, and format for each on any thread,
// the calling one too while the next piece to write is not ready.
using FormatSlot = CallableRef<std::size_t(std::size_t slot, std::size_t piece)>;
using WriteSlot = CallableRef<void(std::size_t slot, std::size_t piece)>;
void RunPieces(std::size_t pieces, std::size_t slots, std::size_t inFlightBytes, FormatSlot format,
               WriteSlot write);

}  // namespace work_pool_detail

// Formats count items in order, in pieces of piece items, on every thread of
// the pool, and hands every piece's text to write in order on the calling
// thread as soon as it is formatted, while the threads go on with the next
// pieces: the same text as formatting them all one by one, written in
// pieces. format(text, from, to) appends the text of items [from, to) to
// text, a TextBuffer (or a std::string where format takes one); write(text)
// takes a piece's text, write(text, items) also the count of its items (to
// count the work as it is written, on the calling thread). The pieces'
// buffers are kept from piece to piece; those formatted ahead are two for
// each thread at most, and kPiecesInFlightBytes of text in all. A piece is
// short work: each is formatted whole, and a signal stops the work at the
// next write, which is the caller's safe point. An exception of format or
// write is thrown here once every thread has left the work.
template <typename Format, typename Write>
void FormatInPieces(std::size_t count, std::size_t piece, Format&& format, Write&& write) {
  using Text =
      std::conditional_t<std::is_invocable_v<Format&, std::string&, std::size_t, std::size_t>,
                         std::string, TextBuffer>;
  auto written = [&](const Text& text, std::size_t items) {
    if constexpr (std::is_invocable_v<Write&, const Text&, std::size_t>) {
      write(text, items);
    } else {
      write(text);
    }
  };
  piece = std::max<std::size_t>(1, piece);
  const std::size_t pieces = count / piece + (count % piece != 0);
  const std::size_t width = std::max<std::size_t>(1, Pool().Width());
  if (pieces <= 1 || width == 1) {
    Text text;
    for (std::size_t from = 0; from < count; from += piece) {
      text.clear();
      const std::size_t to = std::min(count, from + piece);
      format(text, from, to);
      written(text, to - from);
    }
    return;
  }
  std::vector<Text> texts(std::min(pieces, 2 * width));
  // A buffer is made as large as the largest piece so far, and a little
  // more, before it is filled: it then seldom grows by doubling, which would
  // leave it up to twice the size of its text.
  std::atomic<std::size_t> largest{0};
  work_pool_detail::RunPieces(
      pieces, texts.size(), kPiecesInFlightBytes,
      [&](std::size_t slot, std::size_t k) {
        Text& text = texts[slot];
        text.clear();
        const std::size_t expected = largest.load(std::memory_order_relaxed);
        if (expected > text.capacity()) text.reserve(expected + expected / 16);
        format(text, k * piece, std::min(count, k * piece + piece));
        for (std::size_t seen = largest.load(std::memory_order_relaxed);
             text.size() > seen && !largest.compare_exchange_weak(seen, text.size());) {
        }
        return text.capacity();
      },
      [&](std::size_t slot, std::size_t k) {
        written(texts[slot], std::min(count, k * piece + piece) - k * piece);
      });
}
