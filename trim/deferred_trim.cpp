#include "trim/deferred_trim.h"

#include "fatal/error_interception.h"
#include "fatal/run_end.h"
#include "trim/trim_lines.h"

namespace lopshear::trim {

DeferredTrim::~DeferredTrim() {
  if (ended_ || !log_opened_) return;
  files_.GiveUp(kLogFile);
}

void DeferredTrim::Run(ByteSource& source, std::string_view backup_path,
                       std::string_view log_path, std::string_view cutoff_text,
                       platform::Handle new_log, CutOffFigures* figures) {
  bool backup_opened = false;
  {
    // A failure is handed back here instead of being reported now.
    fatal::ErrorInterception interception(termination_);
    try {
      files_.OpenInput(backup_path, kBackupFile, source);
      backup_opened = true;
      files_.OpenOutput(log_path, kLogFile, new_log);
      log_opened_ = true;
      TrimLines(files_, cutoff_text, figures);
    } catch (const fatal::InterceptedError& error) {
      failure_ = error.error_code;
    }
  }
  // The source's file is not the trim's to close: this only frees the number.
  if (backup_opened) files_.GiveUp(kBackupFile);
}

void DeferredTrim::End(fatal::ConsolePort& console) {
  ended_ = true;
  console.PrintLine("Processing Caller Log File...");
  if (failure_ != 0) termination_.FatalError(failure_);
  console.PrintLine("Caller Log Lopsheared.");
  termination_.EndProgram();
}

}  // namespace lopshear::trim
