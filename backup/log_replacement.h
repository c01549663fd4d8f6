// The new log is written beside the old one and put in its place only when
// it is complete and the byte check has passed: the log's name holds the old
// log or the whole new one at every moment.
#pragma once

#include <memory>
#include <string>

#include "backup/byte_check.h"
#include "backup/check_files.h"
#include "backup/services.h"

namespace lopshear::backup {

// Makes the new log's file beside the log and returns its handle, open for
// writing; that handle and those of the old log and its backup stay this
// function's. Its closing action, run after the text files have written and
// committed the new log, requires the byte check to have passed, commits
// the new log and the backup, carries what the old log gained since the
// copy to the new log's end and renames the new log over the log right
// after; then it carries what reached the old log in that moment, and
// commits the new log with its rename. It records each step in the
// services' replacement progress. A run that ends any other way (a failure
// before, a break) closes the handles, and the file beside the log goes
// with its handle: the log stays as it was. Ends the run with error 61 (no
// room), 67 (no free handle), 75 (access denied) or 53, each only once the
// byte check has been made alone and passed; later 95 when another program
// has put another file at the log's name (that file is kept).
[[nodiscard]] platform::Handle BeginReplacement(const Services& services,
                                                const std::string& log_full_path,
                                                const CheckedFiles& old_log,
                                                std::shared_ptr<ByteCheck> check);

}  // namespace lopshear::backup
