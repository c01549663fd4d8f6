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
    const std::string_view line = TrimRight(files.ReadLineView(kBackupFile, storage));
    const bool kept = filter.Admit(line);
    if (kept) files.WriteLine(kLogFile, line);
    if (figures != nullptr) figures->Count(line, kept);
  }
}

}  // namespace lopshear::trim
