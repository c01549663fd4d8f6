// Device errors inside the interpreter end the request that met them, with
// a message; no question is asked.
#pragma once

#include <string>

#include "platform/machine.h"

namespace lopshear::command {

struct DeviceFailure {
  platform::CriticalError report;
};

// The handler throws DeviceFailure out of the failing call.
void InstallDeviceFailureHandler(platform::Files& files);

// "Not ready error", "Write protect error" ...
std::string DeviceFailureMessage(const DeviceFailure& failure);

}  // namespace lopshear::command
