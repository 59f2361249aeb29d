#pragma once
// Starting the program again in place of this process, as the desktop's
// restart does once its windows are gone.

#include "common/result.hpp"

namespace tavolyn::app {

// Replaces this process with a new run of its own executable, given `argv`
// (argv[0] first, ending in a null pointer). Returns only when that fails.
Status relaunch_self(char** argv);

}  // namespace tavolyn::app
