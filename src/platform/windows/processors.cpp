// Processors on Windows: the process's affinity mask, where the process
// keeps to one processor group (a mask of 64 at most); otherwise the
// machine's count.
#include "platform/processors.h"

#include <windows.h>

#include <bitset>
#include <thread>

namespace platform {

std::size_t UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    return std::bitset<sizeof(DWORD_PTR) * 8>(static_cast<unsigned long long>(process)).count();
  }
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 0 ? machine : 1;
}

}  // namespace platform
