// The parts of one run that the entry sets up and the main path uses.
#pragma once

#include "backup/replacement_progress.h"
#include "driver/console.h"
#include "fatal/device_errors.h"
#include "fatal/termination.h"
#include "platform/machine.h"
#include "trim/text_files.h"

namespace lopshear::driver {

struct RunParts {
  platform::Machine& machine;
  fatal::Termination& termination;
  Console& console;
  fatal::DeviceErrorHandler& device_errors;
  trim::TextFiles& text_files;
  backup::ReplacementProgress& replacement;
};

}  // namespace lopshear::driver
