/*
 * Turns a critical error reported during a file request into the program's own error code and
 * throws it as a DeviceFailure. Install sets the handler and registers its withdrawal with
 * Termination; Reinstall only sets the handler, so it can be repeated without adding another
 * restoring action.
 */
#include "fatal/device_errors.h"

namespace lopshear::fatal {

namespace {

bool IsSharingOrLockViolation(int extended_error) {
  return extended_error == platform::dos_error::kSharingViolation ||
         extended_error == platform::dos_error::kLockViolation;
}

}  // namespace

// The first matching row decides.
ErrorCode DeviceErrorCode(const platform::CriticalError& report, int extended_error) {
  namespace ce = platform::critical_error;
  const bool on_disk = report.on_disk || report.block_device;
  // Comes before the switch, so a sharing or lock violation is permission denied whatever the
  // report says.
  if (IsSharingOrLockViolation(extended_error)) return error::kPermissionDenied;
  switch (report.error) {
    case ce::kWriteProtected: return error::kPermissionDenied;
    case ce::kUnknownUnit: return error::kDeviceUnavailable;
    case ce::kOutOfPaper: return error::kOutOfPaper;
    case ce::kWriteFault: return error::kDeviceFault;
    default: break;
  }
  // Not ready means disk not ready on a disk and a timeout elsewhere. Unknown media off a disk
  // falls through to the general I/O error.
  if (report.error == ce::kNotReady && on_disk) return error::kDiskNotReady;
  if (report.error == ce::kUnknownMedia && on_disk) return error::kDiskMediaError;
  if (report.error == ce::kNotReady) return error::kDeviceTimeout;
  return error::kDeviceIoError;
}

DeviceErrorHandler::DeviceErrorHandler(platform::Machine& machine, Termination& termination)
    : machine_(machine), termination_(termination) {}

void DeviceErrorHandler::Install() {
  Reinstall();
  termination_.AddRestoringAction([this] { Withdraw(); });
}

void DeviceErrorHandler::Withdraw() {
  machine_.files().SetCriticalErrorHandler(nullptr);
}

void DeviceErrorHandler::Reinstall() {
  // The handler holds this object's address, so the object has to live until Withdraw has run.
  machine_.files().SetCriticalErrorHandler(
      [this](const platform::CriticalError& report) { Handle(report); });
}

// Runs inside the failing request and abandons it: the request never
// completes and nobody is asked to abort, retry or ignore.
void DeviceErrorHandler::Handle(const platform::CriticalError& report) {
  // Below major version 3 the extended error is not asked for, and 0 goes to DeviceErrorCode.
  int extended = 0;
  if (machine_.process().Version().major >= 3) extended = machine_.files().ExtendedError();
  throw DeviceFailure{DeviceErrorCode(report, extended)};
}

}  // namespace lopshear::fatal
