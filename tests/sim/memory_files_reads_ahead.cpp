// MemoryFiles' reads started ahead: made at the start or at the finish.
#include "tests/sim/memory_files.h"

namespace lopshear::sim {

void MemoryFiles::StartRead(platform::Handle handle, void* buffer, std::size_t count) {
  if (started_reads_.count(handle) > 0) ++broken_read_contracts_;
  StartedRead started;
  started.buffer = buffer;
  started.count = count;
  if (reads_when_started_) {
    started.made = true;
    try {
      started.result = Read(handle, buffer, count, started.done);
    } catch (...) {
      started.failure = std::current_exception();
    }
  }
  started_reads_[handle] = started;
}

int MemoryFiles::FinishRead(platform::Handle handle, void* buffer, std::size_t count,
                            std::size_t& done) {
  const auto found = started_reads_.find(handle);
  if (found == started_reads_.end()) return Read(handle, buffer, count, done);
  const StartedRead started = found->second;
  started_reads_.erase(found);
  if (started.buffer != buffer || started.count != count) ++broken_read_contracts_;
  if (!started.made) return Read(handle, buffer, count, done);
  if (started.failure) std::rethrow_exception(started.failure);
  done = started.done;
  return started.result;
}

}  // namespace lopshear::sim
