// The backup copy made by the interpreter's own COPY inside the test's
// process, over file services of its own, so that the test can make any of
// the copy's file calls fail apart from the program's.
#pragma once

#include "tests/sim/sim_machine.h"

namespace lopshear::reliability {

// The handler for SimProcess::SetExecuteHandler: runs a "/C copy A B > nul"
// tail through COPY on files, and returns 0 (started) whether or not the
// copy succeeded, as a real interpreter does; COPY's return code goes to
// the process.
sim::SimProcess::ExecuteHandler CommandCopy(platform::Files& files, sim::SimProcess& process);

}  // namespace lopshear::reliability
