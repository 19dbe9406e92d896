// Memory advice on Windows: none is given. The system brings in the pages of
// a large roster as they are used, and keeps to small pages, whose large
// kind needs a right that users do not have.
#include "platform/memory.h"

namespace platform {

void AdviseMemory(const void*, const void*, MemoryAdvice) {}

bool HugePagesAreFree(std::size_t) {
  return false;
}

}  // namespace platform
