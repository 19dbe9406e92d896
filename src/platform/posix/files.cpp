// Files on POSIX systems.
#include "platform/files.h"

#include <unistd.h>

namespace platform {

long ReadSome(int descriptor, void* data, std::size_t size) {
  return ::read(descriptor, data, size);
}

long WriteSome(int descriptor, const void* data, std::size_t size) {
  return ::write(descriptor, data, size);
}

}  // namespace platform
