#include "core/work_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/processors.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace {

// A pool whose threads fail to start after the first started ones.
WorkPool::StartThread FailingAfter(std::size_t started) {
  auto count = std::make_shared<std::size_t>(0);
  return [count, started](std::function<void(std::stop_token)> serve) {
    if ((*count)++ >= started) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::jthread(std::move(serve));
  };
}

struct PoolCase {
  std::size_t workers;
  std::size_t startable;  // threads that can start
  std::size_t width;      // parts at once
};

class PoolSizes : public testing::TestWithParam<PoolCase> {};

// Every part runs once, whatever the pool has of threads: none at all (a
// limit on processes) runs them all on the calling thread.
TEST_P(PoolSizes, RunsEveryPartOnce) {
  const PoolCase& c = GetParam();
  WorkPool pool(c.workers, FailingAfter(c.startable));
  EXPECT_EQ(pool.Width(), c.width);
  for (std::size_t parts : {0u, 1u, 2u, 7u, 100u}) {
    std::vector<std::atomic<int>> runs(parts);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    bool ownRan = false;
    pool.Run(
        parts,
        [&](std::size_t i, std::stop_token) {
          ++runs[i];
          std::lock_guard<std::mutex> lock(mutex);
          threads.insert(std::this_thread::get_id());
        },
        [&] { ownRan = true; });
    EXPECT_TRUE(ownRan || parts == 0);
    for (std::size_t i = 0; i < parts; ++i) EXPECT_EQ(runs[i].load(), 1) << parts << " " << i;
    EXPECT_LE(threads.size(), c.width);
    if (c.width == 1 && parts > 0) {
      EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WorkPoolTest, PoolSizes,
                         testing::Values(PoolCase{3, 3, 4}, PoolCase{3, 0, 1}, PoolCase{5, 2, 3},
                                         PoolCase{0, 0, 1}));

// An exception in one part stops the others at their next block and is
// thrown once every part has ended; the same for the caller's own work.
TEST(WorkPoolTest, AnExceptionInOnePartIsThrownAfterAllEnd) {
  for (std::size_t workers : {0u, 3u}) {
    WorkPool pool(workers);
    for (bool inOwn : {false, true}) {
      std::atomic<int> running{0};
      std::atomic<bool> stoppedEarly{false};
      try {
        pool.Run(
            4,
            [&](std::size_t i, std::stop_token stop) {
              ++running;
              if (i == 1 && !inOwn) {
                --running;
                throw std::runtime_error("part");
              }
              // The others wait to be stopped (the inline run of no threads
              // meets the failure before them).
              for (int k = 0; k < 20000 && !PartStopped(stop); ++k) std::this_thread::yield();
              if (PartStopped(stop)) stoppedEarly = true;
              --running;
            },
            [&] {
              if (inOwn) throw std::runtime_error("own");
            });
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), inOwn ? "own" : "part");
      }
      EXPECT_EQ(running.load(), 0);
      if (workers > 0) {
        EXPECT_TRUE(stoppedEarly.load() || inOwn);
      }
    }
  }
}

// A signal stops every part at its next block (and the caller acts on it
// after they end); work that a part hands to the pool runs on its thread.
TEST(WorkPoolTest, ASignalStopsEveryPartAndPartsMayUseThePool) {
  static std::atomic<bool> signal{false};
  const PartStopHook before = SetPartStopHook([] { return signal.load(); });
  WorkPool pool(3);
  std::atomic<int> stopped{0};
  pool.Run(4, [&](std::size_t i, std::stop_token stop) {
    std::atomic<int> inner{0};
    pool.Run(3, [&](std::size_t, std::stop_token) { ++inner; });
    EXPECT_EQ(inner.load(), 3);
    if (i == 2) signal = true;
    while (!PartStopped(stop)) std::this_thread::yield();
    ++stopped;
  });
  EXPECT_EQ(stopped.load(), 4);
  signal = false;
  SetPartStopHook(before);
}

// The calling thread waits for the others and keeps its line going: the
// hook is called there alone.
TEST(WorkPoolTest, TheCallingThreadAloneIsCalledWhileWaiting) {
  static std::atomic<int> calls{0};
  static std::thread::id caller;
  static std::atomic<bool> elsewhere{false};
  caller = std::this_thread::get_id();
  const WaitingHook before = SetWaitingHook([] {
    ++calls;
    if (std::this_thread::get_id() != caller) elsewhere = true;
  });
  WorkPool pool(2);
  std::atomic<bool> workerBegan{false};
  pool.Run(2, [&](std::size_t, std::stop_token) {
    if (std::this_thread::get_id() == caller) {
      while (!workerBegan) std::this_thread::yield();
      return;
    }
    workerBegan = true;
    while (calls.load() == 0) std::this_thread::yield();  // until the caller waits
  });
  SetWaitingHook(before);
  EXPECT_GE(calls.load(), 1);
  EXPECT_FALSE(elsewhere.load());
}

TEST(WorkPoolTest, PartsCoverTheItemsInOrder) {
  for (std::size_t count : {0u, 1u, 5u, 1000u, 1001u}) {
    for (std::size_t parts : {1u, 3u, 8u}) {
      EXPECT_EQ(PartBegin(count, parts, 0), 0u);
      EXPECT_EQ(PartBegin(count, parts, parts), count);
      for (std::size_t p = 0; p < parts; ++p) {
        EXPECT_LE(PartBegin(count, parts, p), PartBegin(count, parts, p + 1));
        EXPECT_LE(PartBegin(count, parts, p + 1) - PartBegin(count, parts, p), count / parts + 1);
      }
    }
  }
}

// The pieces' text comes out in order, written on the calling thread, the
// same as formatting one by one.
TEST(WorkPoolTest, FormatInPiecesWritesInOrder) {
  for (std::size_t count : {0u, 1u, 9u, 10u, 11u, 95u, 1000u}) {
    std::string expected, got;
    for (std::size_t i = 0; i < count; ++i) expected += std::to_string(i) + ",";
    bool offThread = false;
    const std::thread::id caller = std::this_thread::get_id();
    FormatInPieces(
        count, 10,
        [&](std::string& text, std::size_t from, std::size_t to) {
          for (std::size_t i = from; i < to; ++i) text += std::to_string(i) + ",";
        },
        [&](const std::string& text) {
          offThread = offThread || std::this_thread::get_id() != caller;
          got += text;
        });
    EXPECT_EQ(got, expected) << count;
    EXPECT_FALSE(offThread);
  }
}

// The same for pieces built in a text buffer, however slow each piece is and
// wherever it runs: inside a part of the pool (which runs it on that thread
// alone) too.
TEST(WorkPoolTest, FormatInPiecesWritesTextBuffersInOrder) {
  const std::size_t count = 2000;
  std::string expected;
  for (std::size_t i = 0; i < count; ++i) expected += std::to_string(i) + ",";
  auto list = [&](bool slowFirst) {
    std::string got;
    std::size_t items = 0;
    FormatInPieces(
        count, 7,
        [&](TextBuffer& text, std::size_t from, std::size_t to) {
          // The first pieces take longest: the later ones wait to be written.
          if (slowFirst && from < 7 * 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          for (std::size_t i = from; i < to; ++i) text += std::to_string(i) + ",";
        },
        [&](std::string_view text, std::size_t pieceItems) {
          got += text;
          items += pieceItems;
        });
    EXPECT_EQ(items, count);
    return got;
  };
  EXPECT_EQ(list(true), expected);
  EXPECT_EQ(list(false), expected);
  std::string inAPart;
  Pool().Run(1, [&](std::size_t, std::stop_token) { inAPart = list(false); });
  EXPECT_EQ(inAPart, expected);
}

// Pieces formatted and not yet written are never more than two a thread,
// nor (beyond two) more text than the bound: a large piece keeps the rest
// waiting for the write.
TEST(WorkPoolTest, FormatInPiecesBoundsThePiecesInFlight) {
  const std::size_t width = Pool().Width();
  if (width < 2) GTEST_SKIP() << "one thread formats at a time here";
  for (std::size_t bytes : {std::size_t{10}, kPiecesInFlightBytes / 4}) {
    std::atomic<std::size_t> formatted{0}, most{0}, written{0};
    FormatInPieces(
        40, 1,
        [&](TextBuffer& text, std::size_t, std::size_t) {
          std::fill_n(text.Room(bytes), bytes, 'x');
          text.Commit(text.data() + bytes);
          const std::size_t ahead = ++formatted - written;
          for (std::size_t seen = most; ahead > seen && !most.compare_exchange_weak(seen, ahead);) {
          }
        },
        [&](std::string_view text) {
          EXPECT_EQ(text.size(), bytes);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          ++written;
        });
    const std::size_t bound = std::max<std::size_t>(2, kPiecesInFlightBytes / bytes);
    EXPECT_LE(most.load(), std::min(2 * width, bound)) << bytes;
    EXPECT_GE(most.load(), 2u) << bytes;
  }
}

// An exception of a piece, formatted on any thread, or of a write, on the
// calling thread, comes out of FormatInPieces once every thread has left
// its pieces; nothing is written from the piece that failed on.
TEST(WorkPoolTest, FormatInPiecesThrowsWhatAPieceOrAWriteThrows) {
  for (bool inWrite : {false, true}) {
    for (std::size_t failing : {std::size_t{0}, std::size_t{5}, std::size_t{99}}) {
      std::atomic<int> inside{0};
      std::size_t written = 0;
      EXPECT_THROW(FormatInPieces(
                       100, 1,
                       [&](std::string& text, std::size_t from, std::size_t) {
                         ++inside;
                         std::this_thread::sleep_for(std::chrono::microseconds(200));
                         --inside;
                         if (!inWrite && from == failing) throw std::runtime_error("piece");
                         text = std::to_string(from);
                       },
                       [&](const std::string& text) {
                         EXPECT_EQ(text, std::to_string(written));
                         if (inWrite && written == failing) throw std::runtime_error("write");
                         ++written;
                       }),
                   std::runtime_error)
          << inWrite << " " << failing;
      EXPECT_EQ(inside.load(), 0);
      if (inWrite) {
        EXPECT_EQ(written, failing);
      } else {
        EXPECT_LE(written, failing);
      }
    }
  }
}

#ifdef __linux__
// The pool is sized to the processors the process may use: taskset to one
// processor leaves it one, the calling thread.
TEST(WorkPoolTest, OneUsableProcessorCounts) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(platform::UsableProcessors(), static_cast<std::size_t>(CPU_COUNT(&all)));
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  const std::size_t usable = platform::UsableProcessors();
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(usable, 1u);
}
#endif

}  // namespace
