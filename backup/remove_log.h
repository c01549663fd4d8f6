// The removal of the log once the operator has answered the prompt.
#pragma once

#include <string_view>

#include "backup/services.h"

namespace lopshear::backup {

// The old log gives way to a new empty file in one step, each match only
// after VerifyBackup has found an exact, committed backup of it: the name
// holds the old log until it holds the new one, and the run holds both
// (another program that tries them finds them locked) until it ends.
// Returns the handle of the new log, open for writing. Ends the run with
// error 53 (no match, removal refused), 55 (the program holds the file
// open), 61 (no room for the new file), 64 or 68 (the name), 75 (access
// denied), 93 (wildcards), the safeguard errors of VerifyBackup, or a device
// failure's code.
platform::Handle RemoveLog(const Services& services, std::string_view log_path,
                           std::string_view log_directory);

}  // namespace lopshear::backup
