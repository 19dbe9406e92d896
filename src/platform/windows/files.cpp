// Files on Windows, through the C runtime's descriptors, in binary mode.
#include "platform/files.h"

#include <io.h>

#include <algorithm>

namespace platform {

namespace {

// The most that the runtime reads or writes at once.
unsigned Piece(std::size_t size) {
  return static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
}

}  // namespace

long ReadSome(int descriptor, void* data, std::size_t size) {
  return _read(descriptor, data, Piece(size));
}

long WriteSome(int descriptor, const void* data, std::size_t size) {
  return _write(descriptor, data, Piece(size));
}

}  // namespace platform
