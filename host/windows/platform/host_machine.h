// The entry's former name for the machine, kept until driver/main.cpp
// includes host/host_machine.h instead; then this file goes.
#pragma once

#include "host/host_machine.h"

namespace lopshear::platform {
using HostMachine = host::HostMachine;
}  // namespace lopshear::platform
