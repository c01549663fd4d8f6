/*
 * Runs the whole trim, from opening both files to ending the program, and tallies each line's
 * entry, line and byte counts under kept or dropped.
 */
#include "trim/trim_log.h"

#include "trim/trim_filter.h"
#include "trim/trim_lines.h"
#include "trim/trim_right.h"

namespace lopshear::trim {

namespace {

// The CR LF written after each line, so a 10-byte line counts as 12.
constexpr std::uint64_t kLineEndBytes = 2;

}  // namespace

void CutOffFigures::Count(std::string_view line, bool kept_line) {
  const std::string_view tested = TrimRight(line);
  const bool date_line = IsDateLine(tested);
  LineCount& count = kept_line ? kept : dropped;
  if (date_line) ++count.entries;
  ++count.lines;
  count.bytes += line.size() + kLineEndBytes;
  // A date line is never empty, so an empty string means none was kept yet.
  if (kept_line && date_line && first_kept_date_line.empty()) first_kept_date_line = tested;
}

void TrimLog(TextFiles& files, fatal::ConsolePort& console, fatal::Termination& termination,
             std::string_view backup_path, std::string_view log_path,
             std::string_view cutoff_text, std::optional<platform::Handle> new_log,
             CutOffFigures* figures) {
  console.PrintLine("Processing Caller Log File...");
  // Opened first, so a missing backup ends the run before the log is opened.
  files.OpenInput(backup_path, kBackupFile);
  files.OpenOutput(log_path, kLogFile, new_log);
  TrimLines(files, cutoff_text, figures);
  console.PrintLine("Caller Log Lopsheared.");
  termination.EndProgram();
}

}  // namespace lopshear::trim
