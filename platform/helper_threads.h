// The helper threads of a run (Process::StartHelper), as many at once as
// the processors leave beside the run's own thread, the host's two readers
// and the host's other threads: on a machine with fewer, the work stays on
// the run's thread instead of making its threads wait for one another.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace lopshear::platform {

class HelperThreads {
 public:
  // How a host starts a thread of its kind.
  using ThreadStart = std::function<std::thread(std::function<void()>)>;

  explicit HelperThreads(unsigned processors);

  // Starts work on a thread that start makes. Throws std::system_error when
  // as many helpers run as the processors allow, or no thread can be had.
  std::thread Start(std::function<void()> work, const ThreadStart& start);

  unsigned limit() const { return limit_; }

 private:
  const unsigned limit_;
  // Shared with the helpers, which count themselves out as they end.
  std::shared_ptr<std::atomic<unsigned>> running_ = std::make_shared<std::atomic<unsigned>>(0);
};

}  // namespace lopshear::platform
