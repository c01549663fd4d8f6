// The new log is written beside the old one and put in its place only when
// it is complete: the log's name holds the old log or the whole new one at
// every moment.
#pragma once

#include <string>

#include "backup/services.h"
#include "backup/verify_backup.h"

namespace lopshear::backup {

// Makes the new log's file beside the verified log and returns its handle,
// open for writing; that handle and those of the old log and its backup
// stay this function's. Its closing action, run after the text files have
// written and committed the new log, carries what the old log gained since
// the copy to the new log's end, commits the new log and the backup, and
// renames the new log over the log. A run that ends any other way (a
// failure before, a break) closes the handles, and the file beside the log
// goes with its handle: the log stays as it was.
// Ends the run with error 61 (no room), 67 (no free handle), 75 (access
// denied) or 53, and later 95 when another program has put another file at
// the log's name (that file is kept).
[[nodiscard]] platform::Handle BeginReplacement(const Services& services,
                                                const std::string& log_full_path,
                                                const VerifiedLog& old_log);

}  // namespace lopshear::backup
