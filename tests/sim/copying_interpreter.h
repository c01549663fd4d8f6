// A stand-in for the command interpreter on the simulated machine: it
// carries out "/C copy SOURCE TARGET > nul" through the file services it is
// given (not the program's, so that faults injected into the program's file
// calls do not reach it).
#pragma once

#include "tests/sim/sim_machine.h"

namespace lopshear::sim {

// The handler for SimProcess::SetExecuteHandler. It returns 0 (started)
// whether or not the copy succeeded, as a real interpreter does.
SimProcess::ExecuteHandler CopyingInterpreter(platform::Files& files);

}  // namespace lopshear::sim
