// What a PC would have reported for a failed host call: a DOS error, or a
// device (critical) error for the installed handler. Each host maps its own
// error codes (errno, Windows's codes) onto one of these.
#pragma once

#include "platform/dos.h"

namespace lopshear::platform {

// Whether the failed call read or wrote: it tells read faults from write faults.
enum class Transfer { kRead, kWrite };

struct HostFailure {
  bool critical = false;
  int error = 0;           // the DOS error when not critical
  int extended_error = 0;  // what ExtendedError reports afterwards
  CriticalError report;    // when critical
};

// The extended error that DOS gives for a critical error: 19 + its number.
constexpr int ExtendedErrorOfCritical(int critical) { return 19 + critical; }

// A plain DOS error; the extended error is the error itself unless given.
HostFailure DosFailure(int error, int extended_error = 0);

// A device error on a disk (a block device) or on a character device. The
// call itself then fails with 83 (fail on critical error).
HostFailure CriticalFailure(int critical, bool on_disk);

// A device fault of a transfer: a read fault or a write fault.
HostFailure TransferFault(Transfer transfer, bool on_disk);

}  // namespace lopshear::platform
