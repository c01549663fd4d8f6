#include "driver/run.h"

#include <new>

#include "driver/banner.h"
#include "driver/log_path.h"
#include "driver/main_path.h"
#include "driver/run_parts.h"

namespace lopshear::driver {

namespace {

// Start-up in its fixed order: the checks, the console, the device-error
// handler, the text files' closing action.
void StartUp(RunParts& parts) {
  parts.termination.StartupChecks();
  parts.console.ConsoleStart();
  parts.device_errors.Install();
  parts.text_files.RegisterClosingAction();
}

void RunSequence(RunParts& parts) {
  StartUp(parts);
  const std::string log_path = LogPath(parts.machine.process().CommandTail());
  parts.termination.SetCodePosition(kBannerPosition.segment, kBannerPosition.offset);
  ShowBanner(parts.console);
  if (log_path.empty()) {
    ShowUsage(parts.console);
    parts.termination.EndProgram();
  }
  MainPath(parts, log_path);
}

}  // namespace

int Run(platform::Machine& machine) {
  fatal::Termination termination(machine);
  Console console(machine, termination);
  fatal::DeviceErrorHandler device_errors(machine, termination);
  trim::TextFiles text_files(machine, termination);
  RunParts parts{machine, termination, console, device_errors, text_files};
  try {
    try {
      RunSequence(parts);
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
