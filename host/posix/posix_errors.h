// What a PC would have reported for a failed POSIX call: errno becomes the
// DOS error or the device (critical) error of the shared failure record.
#pragma once

#include <string>

#include "platform/host_failure.h"

namespace lopshear::posix {

// errno of a failed call on a disk file (on_disk) or a character device;
// transfer tells read faults from write faults.
platform::HostFailure MapErrno(int host_errno, platform::Transfer transfer, bool on_disk);

// ENOSPC, EDQUOT and EFBIG: a full disk wherever they are met.
bool IsFullDisk(int host_errno);

// The system's own text for errno.
std::string ErrnoText(int host_errno);

}  // namespace lopshear::posix
