// Whether two names reach the same file, judged by their full paths.
#pragma once

#include <string_view>

#include "fatal/termination.h"
#include "platform/machine.h"

namespace lopshear::backup {

// Whether two full paths name the same file: separators of either kind,
// and runs of them, count as one backslash.
bool SameFullPath(std::string_view first, std::string_view second);

// Whether two names reach the same file: the same full path, or one file
// under two names (a link). A name that FullFileName refuses, or that the
// system cannot look up, reaches no file here and the answer is false:
// nothing is reported, the operation that uses the name reports it where
// the run expects it.
bool NamesSameFile(platform::Files& files, fatal::Termination& termination,
                   std::string_view first, std::string_view second);

}  // namespace lopshear::backup
