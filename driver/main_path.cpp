#include "driver/main_path.h"

#include "backup/backup_log.h"
#include "backup/backup_path.h"
#include "backup/log_path.h"
#include "backup/remove_log.h"
#include "backup/services.h"
#include "driver/date_prompt.h"
#include "trim/trim_log.h"

namespace lopshear::driver {

namespace {

constexpr int kCyan = 3;
constexpr int kLightCyan = 11;
constexpr int kYellow = 14;

void At(RunParts& parts, CodePosition position) {
  parts.termination.SetCodePosition(position.segment, position.offset);
}

backup::Services BackupServices(RunParts& parts) {
  trim::TextFiles& files = parts.text_files;
  return backup::Services{parts.machine, parts.termination, parts.device_errors, parts.console,
                          [&files](std::string_view full_path) { return files.HoldsOpen(full_path); }};
}

void ExplainThePrompt(Console& console) {
  console.SetColour(kLightCyan);
  console.PrintLine("Unless deleted manually, it won't be replaced until Lopshear is re-run");
  console.PrintLine("");
  console.PrintLine("");
  console.SetColour(kCyan);
  console.PrintLine("Please enter the date that you wish to DELETE entries PRIOR to.");
  console.PrintLine("For example if you wanted to keep entries from 04-13-93 to present,");
  console.PrintText("you would enter ");
  console.PrintText("\"");
  console.PrintText("04-13-93");
  console.PrintText("\"");
  console.PrintLine(" without the quotes.");
  console.PrintLine("");
}

}  // namespace

void MainPath(RunParts& parts, const std::string& log_path) {
  Console& console = parts.console;
  const backup::Services services = BackupServices(parts);

  At(parts, kSplitPosition);
  const std::string log_directory = backup::SplitLogPath(parts.termination, log_path);
  console.PrintLine("");
  console.SetColour(kCyan);
  At(parts, kBackUpPosition);
  backup::BackUpLog(services, log_path, log_directory);

  ExplainThePrompt(console);
  console.SetColour(kYellow);
  At(parts, kPromptPosition);
  const std::string cutoff_text = PromptLine(parts.machine, parts.termination, console,
                                             "Date to delete prior to (format is MM-DD-YY) : ");

  At(parts, kRemovePosition);
  backup::RemoveLog(services, log_path, log_directory);
  console.SetColour(kCyan);
  At(parts, kTrimPosition);
  trim::TrimLog(parts.text_files, console, parts.termination, backup::BackupPath(log_directory),
                log_path, cutoff_text);
}

}  // namespace lopshear::driver
