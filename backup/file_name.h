// File names: a name as the caller hands it over, made a checked full path.
#pragma once

#include <string>
#include <string_view>

#include "fatal/termination.h"
#include "platform/machine.h"

namespace lopshear::backup {

// Full paths hold at most this many characters.
constexpr std::size_t kFullPathLimit = 129;

struct FullPath {
  std::string path;        // "C:\DIR\NAME.EXT" in capitals
  bool wildcards = false;  // the last component holds * or ?
};

// Makes the name a full path in capitals, checked against the file-name
// rules. Ends the run with error 64 (bad name) or 68 (the drive's current
// directory cannot be read). Names with wildcards are accepted.
FullPath FullFileName(platform::Files& files, fatal::Termination& termination,
                      std::string_view name);

// Whether the character may stand in a file name at all (no control
// character, none of the forbidden characters).
bool IsFileNameCharacter(unsigned char character);

}  // namespace lopshear::backup
