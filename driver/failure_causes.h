// What the operator is told beside each report of a run: the host's cause
// of the failing call where a host call failed, and what to do about it.
#pragma once

#include <string>

#include "backup/replacement_progress.h"
#include "fatal/termination.h"
#include "platform/machine.h"

namespace lopshear::driver {

// The cause source of a run on the log path (empty before it is known).
// The offset of the code position tells the stage that failed; at the end
// of the run the replacement's progress (none before the log gives way)
// tells whether the new log already has the log's name.
fatal::CauseSource FailureCauses(platform::Machine& machine, const std::string& log_path,
                                 const backup::ReplacementProgress* replacement = nullptr);

}  // namespace lopshear::driver
