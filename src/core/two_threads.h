// Work in two parts at once: large loads, sorts, listings and saves use both
// cores.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/progress.h"

// Runs first on the calling thread and second on a thread of its own, and
// returns when both have ended; an exception from second is thrown here
// after that. When first throws, second is asked to stop (a second that
// takes a std::stop_token sees the request) and waited for before the
// exception goes on. Where no thread can be started (a limit on threads or
// processes, no memory for one), second runs after first on the calling
// thread: the same work, one part after the other. Both parts count their
// progress on the work at hand (core/progress.h), and the calling thread keeps
// its line going while it waits for second.
template <typename First, typename Second>
void RunBoth(First&& first, Second&& second) {
  auto runSecond = [&](std::stop_token stop) {
    if constexpr (std::is_invocable_v<Second&, std::stop_token>) {
      second(std::move(stop));
    } else {
      second();
    }
  };
  std::exception_ptr secondFailed;
  std::mutex mutex;
  std::condition_variable ended;
  bool secondEnded = false;
  // Declared last: when first throws, the thread is joined before what it
  // uses goes.
  std::optional<std::jthread> thread;
  try {
    thread.emplace([&](std::stop_token stop) {
      try {
        runSecond(std::move(stop));
      } catch (...) {
        secondFailed = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex);
      secondEnded = true;
      ended.notify_one();
    });
  } catch (const std::system_error&) {
    // No thread: the work is done on this one, below.
  } catch (const std::bad_alloc&) {
  }
  if (!thread) {
    first();
    runSecond(std::stop_token());
    return;
  }
  first();  // when it throws, the thread's end asks second to stop and waits
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return secondEnded; })) {
      lock.unlock();
      ProgressAdd(0);
      lock.lock();
    }
  }
  thread->join();
  if (secondFailed) std::rethrow_exception(secondFailed);
}

// Formats count items in order, in pieces of piece items, two pieces at a
// time (one on each core), and hands every piece's text to write in order:
// the same text as formatting them all one by one on this thread, written in
// pieces. format(text, from, to) appends the text of items [from, to) to
// text; write(text) takes a piece's text.
template <typename Format, typename Write>
void FormatInPieces(std::size_t count, std::size_t piece, Format&& format, Write&& write) {
  std::string first, second;
  for (std::size_t from = 0; from < count; from += 2 * piece) {
    const std::size_t middle = std::min(count, from + piece);
    const std::size_t to = std::min(count, middle + piece);
    first.clear();
    second.clear();
    if (middle < to) {
      RunBoth([&] { format(first, from, middle); }, [&] { format(second, middle, to); });
    } else {
      format(first, from, middle);
    }
    write(first);
    if (middle < to) write(second);
  }
}
