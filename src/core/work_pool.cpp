#include "core/work_pool.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

#include "platform/processors.h"

namespace {

std::atomic<PartStopHook> signalPendingHook{nullptr};
std::atomic<WaitingHook> waitingHook{nullptr};

// The pool whose thread this is, for work that a part hands to the pool.
thread_local const WorkPool* ownPool = nullptr;

// The first exception of a job, and the stop that it asks for.
struct Failure {
  std::mutex mutex;
  std::exception_ptr first;  // under the mutex
  std::atomic<bool> failed{false};
  std::stop_source stop = MakeStop();

  // A stop, or none where there is no memory for one.
  static std::stop_source MakeStop() noexcept {
    try {
      return std::stop_source();
    } catch (const std::bad_alloc&) {
      return std::stop_source(std::nostopstate);
    }
  }

  void Note() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!first) first = std::current_exception();
    }
    failed.store(true);
    stop.request_stop();
  }
};

}  // namespace

PartStopHook SetPartStopHook(PartStopHook signalPending) {
  return signalPendingHook.exchange(signalPending);
}
WaitingHook SetWaitingHook(WaitingHook waiting) {
  return waitingHook.exchange(waiting);
}

void KeepWaitingShown() {
  if (WaitingHook waiting = waitingHook.load(std::memory_order_relaxed)) waiting();
}

bool PartStopped(const std::stop_token& stop) {
  if (stop.stop_requested()) return true;
  PartStopHook pending = signalPendingHook.load(std::memory_order_relaxed);
  return pending != nullptr && pending();
}

struct WorkPool::Job {
  Part part;
  std::size_t parts;
  std::atomic<std::size_t> next{0};
  std::size_t active = 0;  // threads of the pool inside the job; under the mutex
  Failure failure;

  // Takes parts until none is left; a part that throws stops the rest.
  void Help() {
    for (;;) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= parts) return;
      if (failure.failed.load()) continue;
      try {
        part(i, failure.stop.get_token());
      } catch (...) {
        failure.Note();
      }
    }
  }
};

WorkPool::WorkPool(std::size_t workers, StartThread start)
    : wanted_(workers), start_(std::move(start)) {
  if (!start_) {
    start_ = [](std::function<void(std::stop_token)> serve) {
      return std::jthread(std::move(serve));
    };
  }
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  threads_.clear();  // joins
}

void WorkPool::Start() {
  std::call_once(started_, [this] {
    for (std::size_t i = 0; i < wanted_; ++i) {
      // The pool's end is told by quit_, under the mutex: a wait on a
      // condition with a stop token hangs with some thread libraries.
      try {
        threads_.push_back(start_([this](std::stop_token) { Serve(); }));
      } catch (const std::system_error&) {
        break;  // no more threads: the pool works with those it has
      } catch (const std::bad_alloc&) {
        break;
      }
    }
  });
}

std::size_t WorkPool::Width() {
  Start();
  return threads_.size() + 1;
}

void WorkPool::Serve() {
  ownPool = this;
  std::size_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return quit_ || (job_ != nullptr && generation_ != seen); });
    if (quit_) return;
    seen = generation_;
    Job* job = job_;
    ++job->active;
    lock.unlock();
    job->Help();
    lock.lock();
    if (--job->active == 0) done_.notify_all();
  }
}

void WorkPool::RunInline(std::size_t parts, Part part, Own own) {
  Failure failure;
  if (own) {
    try {
      own();
    } catch (...) {
      failure.Note();
    }
  }
  for (std::size_t i = 0; i < parts && !failure.failed.load(); ++i) {
    try {
      part(i, failure.stop.get_token());
    } catch (...) {
      failure.Note();
    }
  }
  if (failure.failed.load()) std::rethrow_exception(failure.first);
}

void WorkPool::Run(std::size_t parts, Part part, Own own) {
  if (ownPool == this || parts == 0) return RunInline(parts, part, own);
  Start();
  Job job;
  job.part = part;
  job.parts = parts;
  bool alone = false;
  {
    // Work from another thread of the program while the pool is at work, or
    // no threads at all: the calling thread does it alone.
    std::lock_guard<std::mutex> lock(mutex_);
    alone = busy_ || threads_.empty();
    if (!alone) {
      busy_ = true;
      job_ = &job;
      ++generation_;
    }
  }
  if (alone) return RunInline(parts, part, own);
  wake_.notify_all();
  if (own) {
    try {
      own();
    } catch (...) {
      job.failure.Note();
    }
  }
  job.Help();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_.wait_for(lock, std::chrono::milliseconds(20), [&] { return job.active == 0; })) {
      if (WaitingHook waiting = waitingHook.load(std::memory_order_relaxed)) {
        lock.unlock();
        try {
          waiting();
        } catch (...) {
          job.failure.Note();  // thrown here once the parts have ended
        }
        lock.lock();
      }
    }
    job_ = nullptr;
    busy_ = false;
  }
  // What the other threads counted shows once they end.
  if (job.failure.failed.load()) std::rethrow_exception(job.failure.first);
  if (WaitingHook waiting = waitingHook.load(std::memory_order_relaxed)) waiting();
}

std::size_t PartsFor(std::size_t count, std::size_t least) {
  const std::size_t most = least == 0 ? count : count / least;
  return std::max<std::size_t>(1, std::min(most, Pool().Width()));
}

namespace work_pool_detail {

namespace {

// Where FormatInPieces stands, shared by the calling thread and the pool's:
// which piece is claimed next, which is written next, which slot each piece
// in flight has and whether it is formatted.
class Pieces {
 public:
  Pieces(std::size_t pieces, std::size_t slots, std::size_t inFlightBytes)
      : pieces_(pieces),
        slots_(slots),
        inFlightBytes_(inFlightBytes),
        limit_(std::min<std::size_t>(2, slots)),
        slotOf_(slots),
        formatted_(slots, false) {
    // Slots are taken last freed first, so that few of them are ever
    // filled when few pieces fit in flight.
    for (std::size_t slot = slots; slot-- > 0;) free_.push_back(slot);
  }

  // The work of a thread of the pool: formats pieces while there are any,
  // and while the calling thread writes them. A pending signal stops it
  // between pieces: the calling thread, which formats the rest where no
  // other does, acts on it at its next write.
  void Format(FormatSlot format, const std::stop_token& stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      freed_.wait(lock, [&] { return ended_ || next_ == pieces_ || CanClaim(); });
      if (ended_ || next_ == pieces_) return;
      lock.unlock();
      if (PartStopped(stop)) return;
      lock.lock();
      if (CanClaim()) FormatNext(lock, format, false);
    }
  }

  // The work of the calling thread: writes every piece in order, and
  // formats the next while the one to write is not ready. Whatever way it
  // ends, the pool's threads stop after the piece at hand.
  void Write(FormatSlot format, WriteSlot write) {
    struct End {
      Pieces& pieces;
      ~End() {
        {
          std::lock_guard<std::mutex> lock(pieces.mutex_);
          pieces.ended_ = true;
        }
        pieces.freed_.notify_all();
      }
    } end{*this};
    std::unique_lock<std::mutex> lock(mutex_);
    while (written_ < pieces_) {
      const std::size_t at = written_ % slots_;
      while (!(next_ > written_ && formatted_[at])) {
        if (failed_) return;  // the pool's thread throws it
        if (CanClaim()) {
          FormatNext(lock, format, true);
        } else if (ready_.wait_for(lock, std::chrono::milliseconds(20)) ==
                   std::cv_status::timeout) {
          lock.unlock();
          KeepWaitingShown();
          lock.lock();
        }
      }
      formatted_[at] = false;
      const std::size_t slot = slotOf_[at];
      lock.unlock();
      write(slot, written_);
      KeepWaitingShown();
      lock.lock();
      free_.push_back(slot);
      ++written_;
      lock.unlock();
      freed_.notify_one();
      lock.lock();
    }
  }

 private:
  bool CanClaim() const { return next_ < pieces_ && next_ - written_ < limit_; }

  // Claims the next piece and formats it outside the lock, held on entry
  // and on return.
  void FormatNext(std::unique_lock<std::mutex>& lock, FormatSlot format, bool caller) {
    const std::size_t piece = next_++;
    const std::size_t slot = free_.back();
    free_.pop_back();
    slotOf_[piece % slots_] = slot;
    lock.unlock();
    std::size_t bytes;
    try {
      bytes = format(slot, piece);
    } catch (...) {
      lock.lock();
      if (!caller) failed_ = true;
      lock.unlock();
      ready_.notify_one();
      throw;
    }
    lock.lock();
    formatted_[piece % slots_] = true;
    largest_ = std::max(largest_, bytes);
    const std::size_t limit =
        std::clamp<std::size_t>(inFlightBytes_ / std::max<std::size_t>(1, largest_), 2, slots_);
    const bool more = limit > limit_;
    limit_ = limit;
    if (more) freed_.notify_all();
    if (!caller && (piece == written_ || more)) ready_.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable ready_;  // the piece to write next is formatted, or a part failed
  std::condition_variable freed_;  // a slot is free, or the work ended
  const std::size_t pieces_;
  const std::size_t slots_;
  const std::size_t inFlightBytes_;
  std::size_t limit_;                // pieces in flight at most: two until one tells their size
  std::size_t largest_ = 0;          // the most bytes a slot held
  std::size_t next_ = 0;             // the next piece to claim
  std::size_t written_ = 0;          // the next piece to write
  bool ended_ = false;               // the calling thread left: no more pieces
  bool failed_ = false;              // a thread of the pool failed: the calling thread leaves
  std::vector<std::size_t> free_;    // the slots that no piece holds
  std::vector<std::size_t> slotOf_;  // the slot of piece k, at k % slots
  std::vector<bool> formatted_;      // whether piece k is formatted, at k % slots
};

}  // namespace

void RunPieces(std::size_t pieces, std::size_t slots, std::size_t inFlightBytes, FormatSlot format,
               WriteSlot write) {
  Pieces state(pieces, slots, inFlightBytes);
  WorkPool& pool = Pool();
  pool.Run(
      std::min(pieces, pool.Width()) - 1,
      [&](std::size_t, std::stop_token stop) { state.Format(format, stop); },
      [&] { state.Write(format, write); });
}

}  // namespace work_pool_detail

WorkPool& Pool() {
  // Never destroyed: its threads wait for work until the process ends, also
  // when it ends from a thread of its own.
  static WorkPool* const pool = new WorkPool(platform::UsableProcessors() - 1);
  return *pool;
}
