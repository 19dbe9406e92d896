// The process's own standard streams, read and written through the system.
#pragma once

#include <memory>
#include <streambuf>

// Binds std::cin and std::cout, while it lives, to the process's standard
// input and output through the system's own read and write, which a signal
// stops where the C++ library would wait on: Ctrl-C then stops a read that
// waits for the user, and a write that waits for a slow terminal. (Where
// platform::kStandardStreamsThroughSystem is false, on Windows, the standard
// streams stay as they are.)
class SystemStreams {
 public:
  SystemStreams();
  ~SystemStreams();
  SystemStreams(const SystemStreams&) = delete;
  SystemStreams& operator=(const SystemStreams&) = delete;

  // Drops what standard output holds and has not written yet.
  static void DropOutput();

  class Buffer;

 private:
  std::unique_ptr<Buffer> input_;
  std::unique_ptr<Buffer> output_;
  std::streambuf* previousInput_ = nullptr;
  std::streambuf* previousOutput_ = nullptr;
};
