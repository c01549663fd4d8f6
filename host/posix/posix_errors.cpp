/*
 * Sorts errno values into two kinds of failure: those DOS reports as an ordinary error code, and
 * those a PC would raise as a critical error of the device. Only the second kind depends on
 * on_disk.
 */
#include "host/posix/posix_errors.h"

#include <cerrno>
#include <cstring>

namespace lopshear::posix {

using platform::CriticalFailure;
using platform::DosFailure;
namespace dos_error = platform::dos_error;
namespace critical_error = platform::critical_error;

platform::HostFailure MapErrno(int host_errno, platform::Transfer transfer, bool on_disk) {
  switch (host_errno) {
    case ENOENT:
      return DosFailure(dos_error::kFileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosFailure(dos_error::kPathNotFound);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
      return DosFailure(dos_error::kAccessDenied);
    case ETXTBSY:
      return DosFailure(dos_error::kAccessDenied, dos_error::kSharingViolation);
    case EMFILE:
    case ENFILE:
      return DosFailure(dos_error::kNoHandle);
    case EBADF:
      return DosFailure(dos_error::kInvalidHandle);
    case ENOMEM:
      return DosFailure(dos_error::kInsufficientMemory);
    case EROFS:
      return CriticalFailure(critical_error::kWriteProtected, on_disk);
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
    case ESTALE:
    case ETIMEDOUT:
      return CriticalFailure(critical_error::kNotReady, on_disk);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      // A full disk, wherever it is met (a write meets it as a short write).
      return DosFailure(dos_error::kDiskFull);
    // The one case where the direction counts: TransferFault is given transfer to tell a failed
    // read from a failed write.
    case EIO:
      return platform::TransferFault(transfer, on_disk);
    // An errno not listed above ends here.
    default:
      return CriticalFailure(critical_error::kGeneralFailure, on_disk);
  }
}

// The same three values give kDiskFull in MapErrno; the two lists must stay alike.
bool IsFullDisk(int host_errno) {
  return host_errno == ENOSPC || host_errno == EDQUOT || host_errno == EFBIG;
}

// The returned string is a copy, so a later strerror call cannot change it.
std::string ErrnoText(int host_errno) { return std::strerror(host_errno); }

}  // namespace lopshear::posix
