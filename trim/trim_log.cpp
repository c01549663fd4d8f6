#include "trim/trim_log.h"

#include <string>

#include "trim/trim_filter.h"
#include "trim/trim_right.h"

namespace lopshear::trim {

namespace {

constexpr int kBackupFile = 1;
constexpr int kLogFile = 2;

}  // namespace

void TrimLog(TextFiles& files, fatal::ConsolePort& console, fatal::Termination& termination,
             std::string_view backup_path, std::string_view log_path,
             std::string_view cutoff_text, std::optional<platform::Handle> new_log) {
  console.PrintLine("Processing Caller Log File...");
  files.OpenInput(backup_path, kBackupFile);
  files.OpenOutput(log_path, kLogFile, new_log);
  TrimFilter filter(cutoff_text);
  std::string storage;
  while (!files.AtEnd(kBackupFile)) {
    const std::string_view line = TrimRight(files.ReadLineView(kBackupFile, storage));
    if (filter.Admit(line)) files.WriteLine(kLogFile, line);
  }
  console.PrintLine("Caller Log Lopsheared.");
  termination.EndProgram();
}

}  // namespace lopshear::trim
