/*
 * Builds the failure values that FailureRecord later acts on, filling the error, the extended
 * error and, for device errors, the report together.
 */
#include "platform/host_failure.h"

namespace lopshear::platform {

HostFailure DosFailure(int error, int extended_error) {
  HostFailure failure;
  failure.error = error;
  // Zero means not given, so the extended error repeats the DOS error.
  failure.extended_error = extended_error != 0 ? extended_error : error;
  return failure;
}

HostFailure CriticalFailure(int critical, bool on_disk) {
  HostFailure failure;
  failure.critical = true;
  failure.error = dos_error::kFailOnCritical;
  // Critical error 2, for example, gives extended error 21.
  failure.extended_error = ExtendedErrorOfCritical(critical);
  failure.report = CriticalError{critical, on_disk, on_disk};
  return failure;
}

HostFailure TransferFault(Transfer transfer, bool on_disk) {
  return CriticalFailure(
      transfer == Transfer::kRead ? critical_error::kReadFault : critical_error::kWriteFault, on_disk);
}

}  // namespace lopshear::platform
