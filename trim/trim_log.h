// The trimming of the caller log: the backup is read line by line and the
// log written anew without the entries dated before the cut-off.
#pragma once

#include <optional>
#include <string_view>

#include "fatal/console_port.h"
#include "fatal/termination.h"
#include "trim/text_files.h"

namespace lopshear::trim {

// The backup is read as file 1 and the new log written as file 2 (into the
// file open on new_log when it is given, which the giver closes). Lines lose
// their trailing spaces; a line is written while the keep flag is set.
// Ends the run through EndProgram, which closes both files (or through
// FatalError when an operation fails).
[[noreturn]] void TrimLog(TextFiles& files, fatal::ConsolePort& console,
                          fatal::Termination& termination, std::string_view backup_path,
                          std::string_view log_path, std::string_view cutoff_text,
                          std::optional<platform::Handle> new_log = std::nullopt);

}  // namespace lopshear::trim
