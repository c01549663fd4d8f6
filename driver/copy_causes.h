// What the reason lines tell about the backup and the log's shape: an old
// CALLER.BAK that cannot be replaced, a copy that failed or stopped short
// (a full disk, a file-size limit, a board's lock, a killed interpreter, a
// copy unreadable for its maker), a backup that differs at the byte check,
// a log that is no DOS text. Each is found out afresh from the files when
// the report is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fatal/error_codes.h"
#include "platform/machine.h"

namespace lopshear::driver {

// 90 before the copy: the old CALLER.BAK refused to be opened for writing.
platform::HostCause UnreplaceableBackupCause(platform::Machine& machine);

// The size of the file a DOS path names, as the search reports it; nothing
// when the search finds none.
std::optional<std::uint64_t> SizeOf(platform::Files& files, const std::string& path);

// 90 or 91 right after the copy: no backup, an unreadable one, a short one.
platform::HostCause CopyCheckCause(platform::Machine& machine, const std::string& log_path,
                                   fatal::ErrorCode code);

// 91 at the byte check right before the log gives way.
platform::HostCause ByteCheckCause(platform::Machine& machine, const std::string& log_path);

// 96: what makes the log no DOS text, and what to do.
platform::HostCause LogShapeCause(platform::Machine& machine, const std::string& log_path);

}  // namespace lopshear::driver
