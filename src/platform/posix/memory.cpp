// Memory advice on POSIX systems: Linux's madvise and its count of free
// memory by block size. Other systems lack the advice asked for (pages
// populated at once, huge pages) and are told nothing.
#include "platform/memory.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>

#include <fstream>
#include <string>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older systems refuse it harmlessly
#endif
#endif

namespace platform {

#ifdef __linux__

void AdviseMemory(const void* start, const void* end, MemoryAdvice advice) {
  constexpr std::uintptr_t kPage = 4096;
  std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(start) + kPage - 1) & ~(kPage - 1);
  std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(kPage - 1);
  if (last <= first) return;
  int what = advice == MemoryAdvice::Populate  ? MADV_POPULATE_WRITE
             : advice == MemoryAdvice::Release ? MADV_DONTNEED
                                               : MADV_HUGEPAGE;
  ::madvise(reinterpret_cast<void*>(first), last - first, what);
}

bool HugePagesAreFree(std::size_t bytes) {
  // Each line: "Node 0, zone Normal" and the free blocks of 4 KB << order.
  std::ifstream info("/proc/buddyinfo");
  std::string node, zone, name;
  std::uint64_t hugePages = 0;
  while (info >> node >> node >> zone >> name) {
    for (int order = 0; order <= 10 && info.peek() != '\n'; ++order) {
      std::uint64_t blocks = 0;
      if (!(info >> blocks)) break;
      if (order >= 9) hugePages += blocks << (order - 9);
    }
  }
  return hugePages * (std::uint64_t{2} << 20) >= 2 * std::uint64_t{bytes};
}

#else

void AdviseMemory(const void*, const void*, MemoryAdvice) {}

bool HugePagesAreFree(std::size_t) {
  return false;
}

#endif

}  // namespace platform
