#include "terminal/system_streams.h"

#include <cerrno>
#include <iostream>
#include <streambuf>
#include <vector>

#include "core/interrupt.h"
#include "platform/conventions.h"
#include "platform/files.h"
#include "platform/terminal.h"

// A stream buffer straight over a file descriptor, one way. A read or a
// write that a signal stops is a safe point; a write that fails otherwise
// (the terminal is gone) drops what it held, as a closed terminal would.
class SystemStreams::Buffer : public std::streambuf {
 public:
  explicit Buffer(int descriptor) : descriptor_(descriptor), bytes_(kSize) {
    setp(bytes_.data(), bytes_.data() + bytes_.size());
  }
  void Drop() { setp(bytes_.data(), bytes_.data() + bytes_.size()); }

 protected:
  int_type underflow() override {
    for (;;) {
      if (!WaitToRead(descriptor_)) Checkpoint();
      const long got = platform::ReadSome(descriptor_, bytes_.data(), bytes_.size());
      if (got > 0) {
        setg(bytes_.data(), bytes_.data(), bytes_.data() + got);
        return traits_type::to_int_type(*gptr());
      }
      if (got < 0 && errno == EINTR) {
        Checkpoint();
        continue;
      }
      return traits_type::eof();  // the end, or an error that ends the input alike
    }
  }
  int_type overflow(int_type c) override {
    WriteOut();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    WriteOut();
    return 0;
  }
  // A large piece (the rows of a listing) goes out from where it lies, after
  // what the buffer holds, rather than through the buffer a part at a time.
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    if (static_cast<std::size_t>(size) < kSize / 2) return std::streambuf::xsputn(data, size);
    WriteOut();
    WriteAll(data, data + size);
    return size;
  }

 private:
  static constexpr std::size_t kSize = 1 << 16;

  void WriteOut() {
    WriteAll(pbase(), pptr());
    Drop();
  }

  // Writes [begin, end); a safe point when a signal comes meanwhile, where
  // what the buffer holds is dropped.
  void WriteAll(const char* begin, const char* end) {
    for (const char* next = begin; next < end;) {
      const long written =
          WaitToWrite(descriptor_)
              ? platform::WriteSome(descriptor_, next, static_cast<std::size_t>(end - next))
              : (errno = EINTR, -1);
      if (written > 0) {
        next += written;
      } else if (written < 0 && errno == EINTR) {
        try {
          Checkpoint();
        } catch (...) {
          Drop();
          throw;
        }
      } else {
        // The reader of a pipe has gone: the session ends. A terminal that
        // hangs up fails writes too.
        if (written < 0 && errno == EPIPE) NoteOutputBroken();
        Checkpoint();
        break;
      }
    }
  }

  int descriptor_;
  std::vector<char> bytes_;
};

namespace {
SystemStreams::Buffer* systemOutput = nullptr;
}  // namespace

SystemStreams::SystemStreams() {
  if (!platform::kStandardStreamsThroughSystem) return;
  input_ = std::make_unique<Buffer>(platform::kStandardInput);
  output_ = std::make_unique<Buffer>(platform::kStandardOutput);
  previousInput_ = std::cin.rdbuf(input_.get());
  previousOutput_ = std::cout.rdbuf(output_.get());
  systemOutput = output_.get();
}

SystemStreams::~SystemStreams() {
  if (output_) {
    SignalsDeferred deferred;
    std::cout.flush();
    std::cin.rdbuf(previousInput_);
    std::cout.rdbuf(previousOutput_);
    systemOutput = nullptr;
  }
}

void SystemStreams::DropOutput() {
  if (systemOutput != nullptr) systemOutput->Drop();
}
