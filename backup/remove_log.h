// The removal of the log once the operator has answered the prompt.
#pragma once

#include <string_view>

#include "backup/services.h"

namespace lopshear::backup {

// Deletes every plain or read-only file that the log path matches, each
// only after VerifyBackup has found an exact, committed backup of it. Ends
// the run with error 53 (no match, deletion refused), 55 (the program holds
// the file open), 64 or 68 (the name), 75 (access denied), 93 (wildcards),
// the safeguard errors of VerifyBackup, or a device failure's code.
void RemoveLog(const Services& services, std::string_view log_path,
               std::string_view log_directory);

}  // namespace lopshear::backup
