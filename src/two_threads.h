// Work in two parts at once: large loads and sorts use both cores.
#pragma once

#include <exception>
#include <optional>
#include <system_error>
#include <thread>

// Runs first on the calling thread and second on a thread of its own, and
// returns when both have ended; an exception from second is thrown here
// after that. Where no thread can be started, second runs after first on
// the calling thread: the same work, one part after the other.
template <typename First, typename Second>
void RunBoth(First&& first, Second&& second) {
  std::exception_ptr secondFailed;
  std::optional<std::jthread> thread;
  try {
    thread.emplace([&] {
      try {
        second();
      } catch (...) {
        secondFailed = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    first();
    second();
    return;
  }
  first();
  thread->join();
  if (secondFailed) std::rethrow_exception(secondFailed);
}
