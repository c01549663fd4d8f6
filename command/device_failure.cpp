/*
 * Turns a critical device error into an exception that unwinds to the nearest catch, and that
 * exception into a message.
 */
#include "command/device_failure.h"

namespace lopshear::command {

void InstallDeviceFailureHandler(platform::Files& files) {
  // The handler throws instead of returning an answer, so the failing file call never hands back a
  // result.
  files.SetCriticalErrorHandler(
      [](const platform::CriticalError& report) { throw DeviceFailure{report}; });
}

std::string DeviceFailureMessage(const DeviceFailure& failure) {
  namespace critical = platform::critical_error;
  switch (failure.report.error) {
    case critical::kWriteProtected: return "Write protect error";
    case critical::kNotReady: return "Not ready error";
    case critical::kReadFault: return "Read fault error";
    case critical::kWriteFault: return "Write fault error";
    default: return "General failure error";
  }
}

}  // namespace lopshear::command
