// The program's process on its host.
#pragma once

namespace platform {

// This process's id.
int ProcessId();

}  // namespace platform
