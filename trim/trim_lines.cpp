#include "trim/trim_lines.h"

#include <optional>
#include <string>

#include "trim/trim_ahead.h"
#include "trim/trim_filter.h"
#include "trim/trim_log.h"
#include "trim/trim_right.h"

namespace lopshear::trim {

namespace {

// The lines of the piece at the read position that were trimmed ahead, when
// they begin there: they go to the new log as the loop would write them.
bool TakeTrimmedLines(TextFiles& files, TrimAhead& ahead, TrimFilter& filter) {
  if (!ahead.HoldsTrimmedPiece()) return false;
  const std::optional<std::size_t> position = files.PositionInPiece(kBackupFile);
  if (!position) return false;
  const TrimmedPiece* piece = ahead.TakeTrimmed(*position);
  if (piece == nullptr) return false;
  if (*position == 0 && filter.Admit(TrimRight(piece->first_line)))
    files.WriteLine(kLogFile, piece->first_line);
  if (filter.keeping()) files.WriteBytes(kLogFile, piece->before_first_entry);
  files.WriteBytes(kLogFile, piece->kept_entries);
  if (piece->has_entry) filter.SetKeeping(piece->keeps_last_entry);
  files.PassInPiece(kBackupFile, piece->end);
  return true;
}

}  // namespace

void TrimLines(TextFiles& files, std::string_view cutoff_text, CutOffFigures* figures,
               TrimAhead* ahead) {
  TrimFilter filter(cutoff_text);
  std::string storage;
  while (!files.AtEnd(kBackupFile)) {
    if (ahead != nullptr && TakeTrimmedLines(files, *ahead, filter)) continue;
    // The line is tested without its trailing blanks and written as it
    // stands: the board's records keep their padding.
    const std::string_view line = files.ReadLineView(kBackupFile, storage);
    const std::string_view tested = TrimRight(line);
    const bool kept = filter.Admit(tested);
    if (kept) files.WriteLine(kLogFile, line);
    if (figures != nullptr) figures->Count(line, kept);
  }
}

}  // namespace lopshear::trim
