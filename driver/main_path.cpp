#include "driver/main_path.h"

#include "backup/backup_log.h"
#include "backup/backup_path.h"
#include "backup/copy_check.h"
#include "backup/copy_looks.h"
#include "backup/log_shape.h"
#include "backup/log_path.h"
#include "backup/remove_log.h"
#include "backup/services.h"
#include "driver/answer_rules.h"
#include "driver/cut_off_check.h"
#include "driver/date_prompt.h"
#include "driver/dry_run.h"
#include "driver/verbose_line.h"
#include "trim/byte_source.h"
#include "trim/deferred_trim.h"
#include "trim/trim_log.h"

#include <memory>
#include <optional>
#include <vector>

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
                          [&files](std::string_view full_path) { return files.HoldsOpen(full_path); },
                          &parts.replacement};
}

void ExplainThePrompt(Console& console) {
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

std::string AskForTheCutOff(RunParts& parts, const RunChoices& choices) {
  ExplainThePrompt(parts.console);
  parts.console.SetColour(kYellow);
  At(parts, kPromptPosition);
  return PromptLine(parts.machine, parts.termination, parts.console,
                    "Date to delete prior to (format is MM-DD-YY) : ",
                    CutOffRuleOn(choices.today), choices.given_answer);
}

// A cut-off given on the command line is known before the copy, and is
// tried on the log in the reading that checks its shape. One typed or piped
// at the prompt is the operator's own.
std::optional<CutOffCheck> CheckOfGivenCutOff(RunParts& parts, const std::string& log_path,
                                              const RunChoices& choices) {
  if (!choices.given_answer) return std::nullopt;
  return std::make_optional<CutOffCheck>(parts, log_path,
                                         CutOffFromAnswer(*choices.given_answer).text);
}

backup::LogLines* LinesOf(std::optional<CutOffCheck>& check) {
  return check ? &*check : nullptr;
}

// The dry run keeps to the stages that change nothing: the split (so that
// a log path is refused as a real run would refuse it), the prompt, and a
// reading of the log itself. What the real run would refuse before its
// prompt ends the dry run with the same report and exit status: a log
// that is no DOS text, a given cut-off that drops every entry, another
// run on the folder, an old CALLER.BAK that cannot be replaced, a folder
// in which the backup or the new log cannot be made.
[[noreturn]] void DryRun(RunParts& parts, const std::string& log_path, const RunChoices& choices) {
  Console& console = parts.console;
  At(parts, kSplitPosition);
  const std::string log_directory = backup::SplitLogPath(parts.termination, log_path);
  console.PrintLine("");
  console.SetColour(kCyan);
  console.PrintLine("Dry run: nothing is copied, removed or written.");
  console.PrintLine("");
  At(parts, kDryRunPosition);
  std::optional<CutOffCheck> cutoff_check = CheckOfGivenCutOff(parts, log_path, choices);
  backup::RefuseUnlessDosText(parts.machine.files(), parts.termination, log_path,
                              LinesOf(cutoff_check));
  const backup::Services services = BackupServices(parts);
  At(parts, kBackUpPosition);
  backup::RefuseWhatTheCopyWould(services, log_path, log_directory);
  At(parts, kDryRunFolderPosition);
  backup::RefuseAnUnwritableFolder(services, log_path, log_directory);
  const std::string cutoff_text = AskForTheCutOff(parts, choices);
  console.SetColour(kCyan);
  At(parts, kDryRunPosition);
  console.PrintLine("Reading Caller Log File " + log_path + "...");
  ShowFigures(console, CountCutOff(parts.text_files, log_path, cutoff_text));
  parts.termination.EndProgram();
}

// The --verbose line goes out once the run has ended well, after the new
// log has taken the log's place; the figures fill while the trim runs.
trim::CutOffFigures* VerboseFigures(RunParts& parts, const std::string& cutoff_text) {
  auto figures = std::make_shared<trim::CutOffFigures>();
  fatal::Termination& termination = parts.termination;
  platform::StandardStreams& streams = parts.machine.streams();
  termination.AddClosingAction([figures, cutoff_text, &termination, &streams] {
    if (termination.RunErrorCode() == 0) streams.WriteErrorLine(VerboseLine(*figures, cutoff_text));
  });
  return figures.get();
}

// The backup as the byte check reads it, piece by piece, for the trim.
class CheckedBackup : public trim::ByteSource {
 public:
  explicit CheckedBackup(backup::ByteCheck& check) : check_(check) {}
  std::size_t ReadNext(platform::ByteBuffer& buffer, std::size_t count) override {
    return check_.ReadNext(buffer, count);
  }

 private:
  backup::ByteCheck& check_;
};

}  // namespace

void MainPath(RunParts& parts, const std::string& log_path, const RunChoices& choices) {
  if (choices.dry_run) DryRun(parts, log_path, choices);
  Console& console = parts.console;
  const backup::Services services = BackupServices(parts);

  At(parts, kSplitPosition);
  const std::string log_directory = backup::SplitLogPath(parts.termination, log_path);
  console.PrintLine("");
  console.SetColour(kCyan);
  At(parts, kBackUpPosition);
  std::optional<CutOffCheck> cutoff_check = CheckOfGivenCutOff(parts, log_path, choices);
  const std::uint64_t length_at_copy =
      backup::BackUpLog(services, log_path, log_directory, LinesOf(cutoff_check));
  At(parts, kCopyCheckPosition);
  backup::CheckTheCopy(services, log_path, log_directory, length_at_copy);

  console.SetColour(kLightCyan);
  console.PrintLine("Unless deleted manually, it won't be replaced until Lopshear is re-run");
  console.PrintLine("");
  console.PrintLine("");
  const std::string cutoff_text = AskForTheCutOff(parts, choices);

  At(parts, kRemovePosition);
  const backup::LogRemoval removal =
      backup::RemoveLog(services, log_path, log_directory, length_at_copy);
  trim::CutOffFigures* figures = choices.verbose ? VerboseFigures(parts, cutoff_text) : nullptr;
  // One pass over the backup: the check compares each piece that the trim
  // reads. The trim is told nothing until the check has passed; when it
  // fails, the trim's files are given up unwritten.
  trim::DeferredTrim trim(parts.text_files, parts.termination);
  CheckedBackup backup(*removal.check);
  trim.Run(backup, backup::BackupPath(log_directory), log_path, cutoff_text, removal.new_log,
           figures);
  removal.check->Finish(parts.termination);
  console.SetColour(kCyan);
  At(parts, kTrimPosition);
  trim.End(console);
}

}  // namespace lopshear::driver
