/*
 * Carries one run from start-up to exit status. Run owns the parts and lends them to RunSequence
 * through RunParts. A fatal error or early end leaves the sequence as a RunEnd exception, and both
 * that way and a plain return pass through Finish, which does the closing work.
 */
#include "driver/run.h"

#include <new>

#include "driver/banner.h"
#include "driver/failure_causes.h"
#include "driver/keep_days.h"
#include "driver/log_path.h"
#include "driver/main_path.h"
#include "driver/run_parts.h"

namespace lopshear::driver {

namespace {

// Start-up in its fixed order: the checks, the console, the device-error
// handler, the text files' closing action.
void StartUp(RunParts& parts) {
  // Must come first: a failed check throws before the console is started or the handler installed.
  parts.termination.StartupChecks();
  parts.console.ConsoleStart();
  parts.device_errors.Install();
  parts.text_files.RegisterClosingAction();
}

// today: the host's local date as the run begins.
RunChoices ChoicesOf(const Options& options, const trim::CalendarDate& today) {
  RunChoices choices;
  choices.dry_run = options.dry_run;
  choices.verbose = options.verbose;
  choices.today = today;
  if (options.before) choices.given_answer = options.before;
  // Tests that a number was given, not its value, so --keep-days 0 sets an answer too.
  if (options.keep_days) choices.given_answer = DaysBefore(today, *options.keep_days);
  return choices;
}

void RunSequence(RunParts& parts, const Options& options) {
  StartUp(parts);
  // value_or evaluates its argument in either case, so the process's tail is fetched even when the
  // options supply one.
  const std::string log_path =
      LogPath(options.command_tail.value_or(parts.machine.process().CommandTail()));
  parts.termination.SetCauseSource(FailureCauses(parts.machine, log_path, &parts.replacement));
  parts.termination.SetCodePosition(kBannerPosition.segment, kBannerPosition.offset);
  ShowBanner(parts.console);
  if (log_path.empty()) {
    ShowUsage(parts.console);
    // Throws, so MainPath does not run with an empty path.
    parts.termination.EndProgram();
  }
  MainPath(parts, log_path, ChoicesOf(options, TrimDate(parts.machine.process().LocalDate())));
}

}  // namespace

int Run(platform::Machine& machine, const Options& options) {
  fatal::Termination termination(machine);
  Console console(machine, termination);
  fatal::DeviceErrorHandler device_errors(machine, termination);
  trim::TextFiles text_files(machine, termination);
  backup::ReplacementProgress replacement;
  RunParts parts{machine, termination, console, device_errors, text_files, replacement};
  try {
    // The inner try is needed because FatalError itself throws RunEnd, which a handler beside this
    // one would not catch.
    try {
      RunSequence(parts, options);
    } catch (const std::bad_alloc&) {
      // Text storage exhausted wherever a text was made.
      termination.FatalError(fatal::error::kOutOfStringSpace);
    }
  } catch (const fatal::RunEnd& end) {
    return termination.Finish(end);
  }
  return termination.Finish(fatal::RunEnd{});
}

}  // namespace lopshear::driver
