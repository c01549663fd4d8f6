// What the backup operations reach: the machine, the end of the run, the
// device-error handler, the console, and the record of the log's
// replacement.
#pragma once

#include <functional>
#include <string_view>

#include "backup/replacement_progress.h"
#include "fatal/console_port.h"
#include "fatal/device_errors.h"
#include "fatal/termination.h"
#include "platform/machine.h"

namespace lopshear::backup {

struct Services {
  platform::Machine& machine;
  fatal::Termination& termination;
  fatal::DeviceErrorHandler& device_errors;
  fatal::ConsolePort& console;
  // Whether the program itself holds the file of this full path open (the
  // text files' table); empty when no file can be open.
  std::function<bool(std::string_view full_path)> held_open;
  // Where the log's replacement records how far it came; none when nobody
  // asks.
  ReplacementProgress* replacement = nullptr;
};

}  // namespace lopshear::backup
