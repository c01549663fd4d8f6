// The check right after the copy, before the operator is asked for a date:
// a copy that could not be used is told at once.
#pragma once

#include <cstdint>
#include <string_view>

#include "backup/services.h"

namespace lopshear::backup {

// Ends the run with error 53 when the log is not there (75 when two host
// files share its name; 64 or 68 for a name the removal would refuse), 92 when the backup is the log itself, 90 when the
// copy left no backup or one that cannot be read, 91 when the backup is
// shorter than the log was when the copy began (length_at_copy): a copy that
// stopped short. A device failure ends it with its own code.
void CheckTheCopy(const Services& services, std::string_view log_path,
                  std::string_view log_directory, std::uint64_t length_at_copy);

}  // namespace lopshear::backup
