// What a PC would have reported for a failed Win32 call. Windows error codes
// are DOS error numbers already (2, 3, 4, 5, 32, 33 ...); the codes 19 to 31
// are the device (critical) errors 0 to 12, as DOS's extended errors are.
#pragma once

#include <windows.h>

#include <string>

#include "platform/host_failure.h"

namespace lopshear::windows {

platform::HostFailure MapWindowsError(DWORD code, platform::Transfer transfer, bool on_disk);

// Whether the code says the disk has no room.
bool IsDiskFull(DWORD code);

// The system's own text for the code, in UTF-8, without its line end.
std::string SystemMessage(DWORD code);

}  // namespace lopshear::windows
