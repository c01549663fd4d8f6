// What a handler of the program does with a signal once it has done its
// own part: it hands the signal to the handler that was there before, or
// takes the default action. Async-signal-safe.
#pragma once

#include <signal.h>

namespace lopshear::posix {

// The previous handler decides when there was one; otherwise the default
// action is put back and the signal raised again, which ends the process
// once the calling handler returns (the signal stays blocked until then).
void PassSignalOn(const struct sigaction& previous, int signal_number, siginfo_t* info,
                  void* context);

}  // namespace lopshear::posix
