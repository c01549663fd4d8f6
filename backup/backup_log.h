// The backup copy of the log, made by the command interpreter.
#pragma once

#include <string>
#include <string_view>

#include "backup/services.h"

namespace lopshear::backup {

// Writes "Backing up " + log path + "...", has the interpreter copy the log
// to CALLER.BAK in the log directory, writes "Back up filename is " + the
// backup path. Ends the run with error 64 when the log path cannot go into
// the copy command as one file name, 93 when it holds wildcards (such a log
// could never be rewritten), 92 when it names the backup itself, or with
// RunCommand's errors.
void BackUpLog(const Services& services, std::string_view log_path,
               std::string_view log_directory);

// "copy " + log path + " " + log directory + "\caller.bak > nul".
std::string CopyCommand(std::string_view log_path, std::string_view log_directory);

}  // namespace lopshear::backup
