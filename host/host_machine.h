// The machine of the host this program is built for. This is the one place
// that chooses the host: CMake builds the sources of host/posix or
// host/windows, and each folder provides its machine as <host>_machine.h;
// the entry includes this header and makes a lopshear::host::HostMachine.
#pragma once

#if defined(_WIN32)
#include "host/windows/windows_machine.h"
namespace lopshear::host {
using HostMachine = windows::WindowsMachine;
}  // namespace lopshear::host
#else
#include "host/posix/posix_machine.h"
namespace lopshear::host {
using HostMachine = posix::PosixMachine;
}  // namespace lopshear::host
#endif
