/*
 * Yields a processor count that is at least 1.
 */
#include "host/posix/posix_processors.h"

#include <sched.h>

#include <thread>

namespace lopshear::posix {

unsigned UsableProcessors() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  // Also reached when the kernel's mask outgrows cpu_set_t and the call fails; 0 here means
  // unknown.
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? online : 1;
}

}  // namespace lopshear::posix
