/*
 * Turns a POSIX errno value into the failure a DOS program would see. MapHostError picks the code,
 * then Dos builds an ordinary error, or Critical one that also carries a report. Nothing is kept
 * between calls.
 */
#include "platform/host_errors.h"

#include <cerrno>

namespace lopshear::platform {

namespace {

// An extended code of 0 means "same as error"; ETXTBSY passes its own, giving access denied with a
// sharing violation as the extended error.
HostFailure Dos(int error, int extended = 0) {
  HostFailure failure;
  failure.error = error;
  failure.extended_error = extended != 0 ? extended : error;
  return failure;
}

HostFailure Critical(int error, bool on_disk) {
  HostFailure failure;
  failure.critical = true;
  // Every critical failure returns this one code, so the cause survives only in the extended error
  // and the report.
  failure.error = dos_error::kFailOnCritical;
  failure.extended_error = ExtendedErrorOfCritical(error);
  failure.report = CriticalError{error, on_disk, on_disk};
  return failure;
}

}  // namespace

HostFailure MapHostError(int host_errno, Transfer transfer, bool on_disk) {
  switch (host_errno) {
    case ENOENT:
      return Dos(dos_error::kFileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return Dos(dos_error::kPathNotFound);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
      return Dos(dos_error::kAccessDenied);
    case ETXTBSY:
      return Dos(dos_error::kAccessDenied, dos_error::kSharingViolation);
    case EMFILE:
    case ENFILE:
      return Dos(dos_error::kNoHandle);
    case EBADF:
      return Dos(dos_error::kInvalidHandle);
    case ENOMEM:
      return Dos(dos_error::kInsufficientMemory);
    case EROFS:
      return Critical(critical_error::kWriteProtected, on_disk);
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
    case ESTALE:
    case ETIMEDOUT:
      return Critical(critical_error::kNotReady, on_disk);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      // A full disk, wherever it is met (a write meets it as a short write).
      return Dos(dos_error::kDiskFull);
    case EIO:
      // The one case where the transfer's direction decides the code.
      return Critical(transfer == Transfer::kRead ? critical_error::kReadFault
                                                  : critical_error::kWriteFault,
                      on_disk);
    // Any value without a case lands here, even 0, so call this only after a failure.
    default:
      return Critical(critical_error::kGeneralFailure, on_disk);
  }
}

}  // namespace lopshear::platform
