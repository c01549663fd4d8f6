// The name the entry still includes the machine by, until it includes the
// one header that chooses the host.
#pragma once

#include "host/windows/windows_machine.h"

namespace lopshear::platform {
using HostMachine = windows::WindowsMachine;
}  // namespace lopshear::platform
