// The step that every file operation of the program ends with: a device
// failure inside it has dropped its files on the way out, and ends the run
// with the failure's error code.
#pragma once

#include "fatal/run_end.h"
#include "fatal/termination.h"

namespace lopshear::fatal {

// Runs the step and returns what it returns; a DeviceFailure out of it
// becomes FatalError with its code.
template <typename Step>
decltype(auto) EndOnDeviceFailure(Termination& termination, Step&& step) {
  try {
    return step();
  } catch (const DeviceFailure& failure) {
    termination.FatalError(failure.error_code);
  }
}

}  // namespace lopshear::fatal
