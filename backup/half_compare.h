// Compares two byte ranges, the second half on a helper thread of the
// machine while the caller compares the first: the byte check's comparison
// of each piece takes half the time on the run's own thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/machine.h"

namespace lopshear::backup {

class HalfCompare {
 public:
  // Ranges shorter than this are compared on the caller's thread alone.
  static constexpr std::size_t kShortest = 64 * 1024;

  explicit HalfCompare(platform::Process& helpers) : helpers_(helpers) {}
  // Waits for the helper to finish the half it is on.
  ~HalfCompare();
  HalfCompare(const HalfCompare&) = delete;
  HalfCompare& operator=(const HalfCompare&) = delete;

  // Whether first[0, count) and second[0, count) hold the same bytes.
  bool Equal(const std::uint8_t* first, const std::uint8_t* second, std::size_t count);

 private:
  enum class State { kIdle, kPosted, kDone, kStopping };

  bool HelperRuns();
  void Help();

  platform::Process& helpers_;
  std::thread helper_;
  bool helper_tried_ = false;
  // The half posted to the helper, and its answer.
  const std::uint8_t* first_ = nullptr;
  const std::uint8_t* second_ = nullptr;
  std::size_t count_ = 0;
  bool equal_ = false;
  std::atomic<State> state_{State::kIdle};
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace lopshear::backup
