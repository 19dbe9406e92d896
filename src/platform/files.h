// Files as the system keeps them, through descriptors: reading and writing.
// A call that fails returns -1 and sets errno, as the C library's do.
#pragma once

#include <cstddef>

namespace platform {

// Reads up to size bytes; 0 at the end.
long ReadSome(int descriptor, void* data, std::size_t size);
// Writes up to size bytes; returns how many it wrote.
long WriteSome(int descriptor, const void* data, std::size_t size);

}  // namespace platform
