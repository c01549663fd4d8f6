/*
 * Ends a started read through FinishRead, dropping its result and byte count; only a DeviceFailure
 * is swallowed here.
 */
#include "backup/quiet_read_end.h"

#include "fatal/run_end.h"

namespace lopshear::backup {

void FinishReadQuietly(platform::Files& files, platform::Handle handle, void* buffer,
                       std::size_t count) {
  try {
    std::size_t done = 0;
    files.FinishRead(handle, buffer, count, done);
  } catch (const fatal::DeviceFailure&) {
  }
}

}  // namespace lopshear::backup
