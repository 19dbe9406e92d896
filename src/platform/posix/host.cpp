// The process on POSIX systems.
#include "platform/host.h"

#include <unistd.h>

namespace platform {

int ProcessId() {
  return static_cast<int>(::getpid());
}

}  // namespace platform
