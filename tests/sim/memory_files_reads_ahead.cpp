// MemoryFiles' reads started ahead: made at the start or at the finish,
// finished in the order they were started.
#include "tests/sim/memory_files.h"

namespace lopshear::sim {

int MemoryFiles::MakeStartedRead(platform::Handle handle, void* buffer, std::size_t count,
                                 std::size_t& done) {
  making_started_read_ = true;
  try {
    const int result = Read(handle, buffer, count, done);
    making_started_read_ = false;
    return result;
  } catch (...) {
    making_started_read_ = false;
    throw;
  }
}

bool MemoryFiles::ReadStarted(platform::Handle handle) const {
  const auto found = started_reads_.find(handle);
  return found != started_reads_.end() && !found->second.empty();
}

void MemoryFiles::StartRead(platform::Handle handle, void* buffer, std::size_t count) {
  std::deque<StartedRead>& started_here = started_reads_[handle];
  if (started_here.size() >= kMostReadsStarted) ++broken_read_contracts_;
  StartedRead started;
  started.buffer = buffer;
  started.count = count;
  // A read made at its start follows the reads started before it, which
  // were made at their starts too.
  if (reads_when_started_) {
    started.made = true;
    try {
      started.result = MakeStartedRead(handle, buffer, count, started.done);
    } catch (...) {
      started.failure = std::current_exception();
    }
  }
  started_here.push_back(started);
}

int MemoryFiles::FinishRead(platform::Handle handle, void* buffer, std::size_t count,
                            std::size_t& done) {
  const auto found = started_reads_.find(handle);
  if (found == started_reads_.end() || found->second.empty()) return Read(handle, buffer, count, done);
  const StartedRead started = found->second.front();
  found->second.pop_front();
  if (started.buffer != buffer || started.count != count) ++broken_read_contracts_;
  if (!started.made) return MakeStartedRead(handle, buffer, count, done);
  if (started.failure) std::rethrow_exception(started.failure);
  done = started.done;
  return started.result;
}

}  // namespace lopshear::sim
