// How many processors this process may run on.
#pragma once

#include <cstddef>

namespace platform {

// The processors the system lets this process run on: those of its affinity
// mask (which taskset, a container's CPU set or the parent narrowed), or all
// of the machine's where the system keeps no mask; at least 1.
std::size_t UsableProcessors();

}  // namespace platform
