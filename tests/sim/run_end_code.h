// The error code an operation ends the run with.
#pragma once

#include <functional>

#include "fatal/run_end.h"

namespace lopshear::sim {

// Runs the action; the error code of the run's end it throws, or -1 when it
// returns (0 for a normal end).
inline int RunEndCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const fatal::RunEnd& end) {
    return end.error_code;
  }
  return -1;
}

}  // namespace lopshear::sim
