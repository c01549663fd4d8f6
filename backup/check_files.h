// The log and its backup opened for the byte check right before the log
// gives way: the backup must be a different file.
#pragma once

#include <string>
#include <string_view>

#include "backup/services.h"

namespace lopshear::backup {

// Both open for reading at their starts and read-locked: no other program
// that locks can change them while the handles are held.
struct CheckedFiles {
  platform::Handle log = 0;
  platform::Handle backup = 0;
};

// log_full_path: the full path of the file about to be replaced. Ends the
// run (the log untouched) with error 92 when the log is the backup itself
// (by name or as one file under two names), 90 when the backup cannot be
// opened, 53 or 75 when the log cannot; a device failure ends it with its
// own code. The handles are the caller's.
[[nodiscard]] CheckedFiles OpenForTheByteCheck(const Services& services,
                                               const std::string& log_full_path,
                                               std::string_view backup_path);

}  // namespace lopshear::backup
