// One run of the program on a machine, from the start-up checks to the end.
#pragma once

#include "platform/machine.h"

namespace lopshear::driver {

// Start-up, banner, then the usage screen or the main path, and the end of
// the run. Returns the exit status.
int Run(platform::Machine& machine);

}  // namespace lopshear::driver
