// The device-error handler: a device (critical) error inside a file request
// becomes an error code; no abort, retry or ignore question is ever asked.
#pragma once

#include "fatal/error_codes.h"
#include "fatal/termination.h"
#include "platform/machine.h"

namespace lopshear::fatal {

// The error code for a device error report. extended_error is the system's
// extended error (asked for only from version 3 on, 0 otherwise).
ErrorCode DeviceErrorCode(const platform::CriticalError& report, int extended_error);

class DeviceErrorHandler {
 public:
  DeviceErrorHandler(platform::Machine& machine, Termination& termination);

  // At start-up: installs the handler and registers its withdrawal as a
  // restoring action.
  void Install();
  // Around the command interpreter: the system's own handling is in force.
  void Withdraw();
  void Reinstall();

 private:
  void Handle(const platform::CriticalError& report);

  platform::Machine& machine_;
  Termination& termination_;
};

}  // namespace lopshear::fatal
