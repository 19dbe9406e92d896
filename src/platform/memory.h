// What the roster tells the system about its memory. The system need not
// follow, and where it has no such advice nothing is said: the program works
// the same, only slower with a large roster.
#pragma once

#include <cstddef>

namespace platform {

enum class MemoryAdvice {
  Populate,   // the pages are wanted now, all at once rather than one fault each
  Release,    // the pages are not wanted; they read as zero bytes when used again
  HugePages,  // the range wants pages of 2 MB
};

// Gives the advice for the whole pages between start and end.
void AdviseMemory(const void* start, const void* end, MemoryAdvice advice);

// Whether the system has free memory in pieces of 2 MB or more for bytes,
// twice over. A huge page costs one page fault where small pages cost 512,
// which on some virtual machines is most of a load's time; but where free
// memory is fragmented the system would stop to compact it first, for
// seconds, so then small pages are better.
bool HugePagesAreFree(std::size_t bytes);

// Asks for huge pages for a range large enough to gain by them (4 MB or
// more), where they are free.
inline void AdviseHugePages(const void* start, const void* end) {
  constexpr std::size_t kWorthIt = std::size_t{4} << 20;
  const auto bytes =
      static_cast<std::size_t>(static_cast<const char*>(end) - static_cast<const char*>(start));
  if (bytes >= kWorthIt && HugePagesAreFree(bytes)) {
    AdviseMemory(start, end, MemoryAdvice::HugePages);
  }
}

// Asks for the memory at address to be brought near while other work goes
// on, where the compiler can say so.
inline void Prefetch([[maybe_unused]] const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#endif
}

}  // namespace platform
