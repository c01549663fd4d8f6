// The check made right before the log is deleted: the backup must be an
// exact copy of the log as it is now, and a different file.
#pragma once

#include <string>
#include <string_view>

#include "backup/services.h"

namespace lopshear::backup {

// log_full_path: the full path of the file about to be replaced. Ends the
// run (the log untouched) with error 92 when it is the backup itself (by
// name or as one file under two names), 90 when the backup cannot be
// opened, 91 when the two differ in any byte or in length; a device failure
// ends it with its own code. On success the backup has been committed to
// stable storage and closed, and the log stays open: its handle is
// returned, and while it is held no other program can change the log.
platform::Handle VerifyBackup(const Services& services, const std::string& log_full_path,
                              std::string_view backup_path);

}  // namespace lopshear::backup
