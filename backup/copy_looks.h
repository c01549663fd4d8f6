// What a run would be refused in the log's folder around the copy, looked
// at by a dry run: nothing is claimed, made or changed.
#pragma once

#include <string>
#include <string_view>

#include "backup/services.h"

namespace lopshear::backup {

// Ends the run as the copy's stage would: 94 when another run holds the
// log's folder, 98 when the new log would take the log's owner's rights
// away, 90 when an old CALLER.BAK cannot be written over.
void RefuseWhatTheCopyWould(const Services& services, const std::string& log_path,
                            std::string_view log_directory);

// Ends the run when this user may make no file in the log's folder: 90
// when there is no CALLER.BAK (the copy could make none), 75 when there
// is one (the copy writes over it, but the new log cannot be made beside
// the log). Returns where the host cannot tell.
void RefuseAnUnwritableFolder(const Services& services, const std::string& log_path,
                              std::string_view log_directory);

}  // namespace lopshear::backup
