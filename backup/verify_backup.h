// The check made right before the log gives way: the backup must be an
// exact copy of the log as it is now, or of its beginning when the log has
// only grown since the copy, and a different file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backup/services.h"

namespace lopshear::backup {

// The log and its backup as the check leaves them: both open and
// read-locked (no other program that locks can change them while the
// handles are held), the log positioned right after the bytes that the
// backup holds. What follows there is what the log gained since the copy.
struct VerifiedLog {
  platform::Handle handle = 0;
  platform::Handle backup_handle = 0;
  std::uint64_t backup_length = 0;
};

// log_full_path: the full path of the file about to be replaced;
// length_at_copy: the log's length when the copy began. Ends the run (the
// log untouched) with error 92 when the log is the backup itself (by name
// or as one file under two names), 90 when the backup cannot be opened, 91
// when the backup is not the log's beginning byte for byte, or is shorter
// than the log was when the copy began (a copy that stopped short); a
// device failure ends it with its own code. On success both stay open: the
// backup is committed to stable storage right before the log gives way
// (BeginReplacement), so that the disk writes it while the trim runs.
[[nodiscard]] VerifiedLog VerifyBackup(const Services& services, const std::string& log_full_path,
                                       std::string_view backup_path, std::uint64_t length_at_copy);

}  // namespace lopshear::backup
