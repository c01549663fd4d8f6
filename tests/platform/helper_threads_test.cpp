// Helper threads as many at once as the processors leave beside the run's
// own thread and the host's threads: one more is refused until one ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/helper_threads.h"

namespace lopshear::platform {
namespace {

std::thread PlainThread(std::function<void()> work) { return std::thread(std::move(work)); }

TEST(HelperThreadsTest, AsManyAtOnceAsTheProcessorsLeave) {
  struct Case {
    unsigned processors;
    unsigned helpers;
  };
  for (const Case c : {Case{1, 0}, Case{4, 0}, Case{5, 1}, Case{6, 2}, Case{15, 11}}) {
    SCOPED_TRACE(std::to_string(c.processors) + " processors");
    HelperThreads helpers(c.processors);
    EXPECT_EQ(helpers.limit(), c.helpers);
    std::atomic<bool> release{false};
    std::vector<std::thread> running;
    for (unsigned i = 0; i < c.helpers; ++i) {
      running.push_back(helpers.Start([&release] { while (!release) std::this_thread::yield(); }, PlainThread));
    }
    EXPECT_THROW(helpers.Start([] {}, PlainThread), std::system_error);
    release = true;
    for (std::thread& thread : running) thread.join();
    if (c.helpers == 0) continue;
    // The helpers have counted themselves out: another starts.
    std::thread again = helpers.Start([] {}, PlainThread);
    again.join();
  }
}

TEST(HelperThreadsTest, AThreadThatCannotBeHadLeavesItsPlace) {
  HelperThreads helpers(5);
  const auto refuse = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  EXPECT_THROW(helpers.Start([] {}, refuse), std::system_error);
  std::thread helper = helpers.Start([] {}, PlainThread);
  helper.join();
}

}  // namespace
}  // namespace lopshear::platform
