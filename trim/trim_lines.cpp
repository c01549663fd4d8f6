#include "trim/trim_lines.h"

#include <string>

#include "trim/trim_filter.h"
#include "trim/trim_log.h"
#include "trim/trim_right.h"

namespace lopshear::trim {

void TrimLines(TextFiles& files, std::string_view cutoff_text, CutOffFigures* figures) {
  TrimFilter filter(cutoff_text);
  std::string storage;
  while (!files.AtEnd(kBackupFile)) {
    // The line is tested without its trailing blanks and written as it
    // stands: the board's records keep their padding.
    const std::string_view line = files.ReadLineView(kBackupFile, storage);
    const bool kept = filter.Admit(TrimRight(line));
    if (kept) files.WriteLine(kLogFile, line);
    if (figures != nullptr) figures->Count(line, kept);
  }
}

}  // namespace lopshear::trim
