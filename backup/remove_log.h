// The log gives way once the operator has answered the prompt.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "backup/byte_check.h"
#include "backup/services.h"

namespace lopshear::backup {

// What the removal leaves for the pass over the backup: the byte check,
// through which the backup is read (its Finish after the reading), and the
// new log's handle, open for writing, which stays the removal's.
struct LogRemoval {
  std::shared_ptr<ByteCheck> check;
  platform::Handle new_log = 0;
};

// The log that the log path names gives way to a new log, but only once
// the byte check has found a committed backup of it (length_at_copy: the
// log's length when the copy began): the new log is written beside it and
// takes its name when the run ends well after the check passed
// (BeginReplacement). Ends the run with error 53 (no match, removal
// refused), 55 (the program holds the file open), 61 (no room for the new
// file), 64 or 68 (the name), 75 (access denied), 93 (wildcards), the
// safeguard errors of OpenForTheByteCheck, or a device failure's code.
[[nodiscard]] LogRemoval RemoveLog(const Services& services, std::string_view log_path,
                                   std::string_view log_directory, std::uint64_t length_at_copy);

}  // namespace lopshear::backup
