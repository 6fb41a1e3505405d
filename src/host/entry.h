// The process entry of the engine: locks, the initialisation sequence, the main loop and the
// shutdown. The `zorvex` program's main() only selects the desktop backend and calls this.
#pragma once

#include "platform/platform.h"

namespace zv {

// Runs the engine with the given command line. `desktop` is the backend used unless --headless
// is given (nullptr: always headless). Returns the process exit status.
int host_main(int argc, const char* const* argv, const platform::Backend* desktop);

}  // namespace zv
