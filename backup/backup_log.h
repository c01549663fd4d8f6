// The backup copy of the log, made by the command interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backup/log_shape.h"
#include "backup/services.h"

namespace lopshear::backup {

// Writes "Backing up " + log path + "...", claims the log's folder for the
// run, has the interpreter copy the log to CALLER.BAK in the log directory,
// writes "Back up filename is " + the backup path. Returns the log's length
// when the copy began (0 when there was no such file). Ends the run with
// error 64 when the log path cannot go into the copy command as one file
// name, 93 when it holds wildcards (such a log could never be rewritten),
// 92 when it names the backup itself, 96 when the log is no DOS text, 94
// when another run holds the folder, 98 when the new log would take the
// log's owner's rights away, 90 when an existing CALLER.BAK cannot be
// written over (access denied), or with RunCommand's errors. The lines
// of the log, where given, are read in the same reading as the shape and
// may end the run before anything else is done (LogLines::AllRead).
std::uint64_t BackUpLog(const Services& services, std::string_view log_path,
                        std::string_view log_directory, LogLines* lines = nullptr);

// Ends the run with error 98 when the new log that this run would make
// could not keep the rights of the log's owner (see HostQuestion::kOwnerKept);
// changes nothing.
void RefuseAnOwnerLosingAccess(const Services& services, const std::string& log_path);

// Ends the run with error 90 when an existing CALLER.BAK at backup path
// cannot be written over (access denied); changes nothing in it.
void RefuseUnreplaceableBackup(const Services& services, const std::string& backup_path);

// "copy " + log path + " " + log directory + "\caller.bak > nul".
std::string CopyCommand(std::string_view log_path, std::string_view log_directory);

}  // namespace lopshear::backup
