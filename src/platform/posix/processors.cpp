// Processors on POSIX systems: Linux's affinity mask, sized for machines of
// any number of processors; elsewhere the machine's count.
#include "platform/processors.h"

#include <cerrno>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace platform {

std::size_t UsableProcessors() {
#ifdef __linux__
  // The mask grows until the kernel's fits (it refuses a smaller one).
  for (int processors = 1024; processors <= (1 << 20); processors *= 2) {
    cpu_set_t* mask = CPU_ALLOC(processors);
    if (mask == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(processors);
    CPU_ZERO_S(size, mask);
    const int got = ::sched_getaffinity(0, size, mask);
    const int count = got == 0 ? CPU_COUNT_S(size, mask) : 0;
    CPU_FREE(mask);
    if (got == 0) return count > 0 ? static_cast<std::size_t>(count) : 1;
    if (errno != EINVAL) break;
  }
#endif
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 0 ? machine : 1;
}

}  // namespace platform
