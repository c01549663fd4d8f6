// The one exception that ends a run: thrown by FatalError, EndProgram and
// BreakRun, caught once at the entry, which then finishes the run.
#pragma once

#include <cstdint>

namespace lopshear::fatal {

// A value of the run's error code that is no error code: the break note.
constexpr std::uint16_t kBreakNote = 0x100;

struct RunEnd {
  std::uint16_t error_code = 0;  // 0 for a normal end
};

// Thrown by FatalError while an error interception is set; the part that set
// the interception catches it and goes on.
struct InterceptedError {
  std::uint8_t error_code = 0;
};

// Thrown by the device-error handler out of a failing system request; the
// file operation that made the request drops its file and calls FatalError.
struct DeviceFailure {
  std::uint8_t error_code = 0;
};

}  // namespace lopshear::fatal
