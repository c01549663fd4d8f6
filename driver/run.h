// One run of the program on a machine, from the start-up checks to the end.
#pragma once

#include "driver/options.h"
#include "platform/machine.h"

namespace lopshear::driver {

// Start-up, banner, then the usage screen or the main path, and the end of
// the run. Returns the exit status. The options come read already; those
// that end at once (help, version, a usage error) are the entry's to act on.
int Run(platform::Machine& machine, const Options& options = {});

}  // namespace lopshear::driver
