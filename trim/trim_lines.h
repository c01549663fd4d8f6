// The trim's loop: every line of the backup (file 1) read, tested without
// its trailing blanks, and written as it stands to the new log (file 2)
// while the filter keeps it.
#pragma once

#include <string_view>

#include "trim/text_files.h"

namespace lopshear::trim {

struct CutOffFigures;

constexpr int kBackupFile = 1;
constexpr int kLogFile = 2;

// Both files open. With figures given, every line is counted there as it
// is kept or dropped. A failure ends the run through FatalError.
void TrimLines(TextFiles& files, std::string_view cutoff_text, CutOffFigures* figures);

}  // namespace lopshear::trim
