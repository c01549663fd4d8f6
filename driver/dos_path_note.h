// The host folder behind a DOS path, for the reason lines: an operator who
// reads 'C:\PCB\CALLER' must know which host folder C: is.
#pragma once

#include <string>

#include "platform/machine.h"

namespace lopshear::driver {

// " (C: is /srv/bbs)" for a path on drive C: (a path without a drive is on
// the current drive); empty when the host names no folder for the drive.
std::string DriveNote(platform::Files& files, const std::string& dos_path);

// "'C:\PCB\CALLER' (C: is /srv/bbs)".
std::string QuotedDosPath(platform::Files& files, const std::string& dos_path);

}  // namespace lopshear::driver
