// What a PC would have reported for a failed host call: a DOS error, or a
// device (critical) error for the installed handler.
#pragma once

#include "platform/dos.h"

namespace lopshear::platform {

enum class Transfer { kRead, kWrite };

struct HostFailure {
  bool critical = false;
  int error = 0;           // the DOS error when not critical
  int extended_error = 0;  // what ExtendedError reports afterwards
  CriticalError report;    // when critical
};

// errno of a failed call on a disk file (on_disk) or a character device;
// transfer tells read faults from write faults.
HostFailure MapHostError(int host_errno, Transfer transfer, bool on_disk);

// The extended error that DOS gives for a critical error: 19 + its number.
constexpr int ExtendedErrorOfCritical(int critical) { return 19 + critical; }

}  // namespace lopshear::platform
