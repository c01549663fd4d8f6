#include "platform/helper_threads.h"

#include <system_error>

namespace lopshear::platform {

namespace {

// The run's own thread, the host's two readers, and room for the host's
// other threads (the disk's writing begun, cached pages dropped).
constexpr unsigned kThreadsOfTheRun = 4;

}  // namespace

HelperThreads::HelperThreads(unsigned processors)
    : limit_(processors > kThreadsOfTheRun ? processors - kThreadsOfTheRun : 0) {}

std::thread HelperThreads::Start(std::function<void()> work, const ThreadStart& start) {
  unsigned running = running_->load();
  do {
    if (running >= limit_)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  } while (!running_->compare_exchange_weak(running, running + 1));
  try {
    return start([running = running_, work = std::move(work)] {
      work();
      running->fetch_sub(1);
    });
  } catch (...) {
    running_->fetch_sub(1);
    throw;
  }
}

}  // namespace lopshear::platform
