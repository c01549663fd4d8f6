// The error interception: while one is alive, FatalError hands its code
// back as InterceptedError instead of ending the run. Its end puts back the
// setting it found, so that an interception inside another leaves the
// outer one in force.
#pragma once

#include "fatal/termination.h"

namespace lopshear::fatal {

class ErrorInterception {
 public:
  explicit ErrorInterception(Termination& termination);
  ~ErrorInterception();
  ErrorInterception(const ErrorInterception&) = delete;
  ErrorInterception& operator=(const ErrorInterception&) = delete;

 private:
  Termination& termination_;
  const bool was_intercepting_;
};

}  // namespace lopshear::fatal
