// The log directory: the part of the log path before its last backslash.
#pragma once

#include <string>
#include <string_view>

#include "fatal/termination.h"

namespace lopshear::backup {

// Gives the log path's characters before its last backslash (possibly none).
// Only the backslash separates; a log path without one ends the run with
// error 5.
std::string SplitLogPath(fatal::Termination& termination, std::string_view log_path);

}  // namespace lopshear::backup
