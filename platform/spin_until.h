// A short wait spun out on the processor instead of slept: for waits of
// microseconds between threads, where putting a thread to sleep and waking
// it costs more than the wait itself.
#pragma once

#include <chrono>

namespace lopshear::platform {

// Spins until done() holds (true) or the time is up (false).
template <typename Done>
bool SpinUntil(const Done& done, std::chrono::microseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
  }
  return true;
}

}  // namespace lopshear::platform
