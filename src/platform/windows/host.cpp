// The process on Windows.
#include "platform/host.h"

#include <process.h>

namespace platform {

int ProcessId() {
  return _getpid();
}

}  // namespace platform
