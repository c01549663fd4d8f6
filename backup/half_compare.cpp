/*
 * Work passes between the two threads through one slot guarded by mutex_: Equal posts the upper
 * half, Help answers with equal_ and kDone, and Equal sets the slot back to kIdle. Each side first
 * spins on the atomic state_, then sleeps on changed_. With a single slot, calls to Equal must not
 * overlap.
 */
#include "backup/half_compare.h"

#include <chrono>
#include <cstring>
#include <system_error>

#include "platform/spin_until.h"

namespace lopshear::backup {

namespace {

// The helper spins this long for the next half before it sleeps, the
// caller this long for the helper's answer: a half takes some microseconds,
// waking a sleeping thread about as long.
constexpr std::chrono::microseconds kIdleSpin{1000};
constexpr std::chrono::microseconds kAnswerSpin{200};

}  // namespace

HalfCompare::~HalfCompare() {
  if (!helper_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so the helper cannot miss it between testing state_ and falling asleep.
    state_ = State::kStopping;
  }
  changed_.notify_all();
  helper_.join();
}

bool HalfCompare::Equal(const std::uint8_t* first, const std::uint8_t* second, std::size_t count) {
  if (count < kShortest || !HelperRuns()) return std::memcmp(first, second, count) == 0;
  // An odd count gives the helper the extra byte: 65537 splits into 32768 here and 32769 there.
  const std::size_t half = count / 2;
  {
    std::lock_guard lock(mutex_);
    first_ = first + half;
    second_ = second + half;
    count_ = count - half;
    state_ = State::kPosted;
  }
  changed_.notify_all();
  const bool first_half_equal = std::memcmp(first, second, half) == 0;
  // Waits even when the first half already differs, because the helper may still be reading the
  // caller's buffers.
  if (!platform::SpinUntil([this] { return state_ != State::kPosted; }, kAnswerSpin)) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_ != State::kPosted; });
  }
  std::lock_guard lock(mutex_);
  state_ = State::kIdle;
  return first_half_equal && equal_;
}

bool HalfCompare::HelperRuns() {
  if (!helper_tried_) {
    // Set before the attempt, so a failed start is not retried and later calls compare alone.
    helper_tried_ = true;
    try {
      helper_ = helpers_.StartHelper([this] { Help(); });
    } catch (const std::system_error&) {
    }
  }
  return helper_.joinable();
}

void HalfCompare::Help() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (state_ == State::kStopping) return;
    if (state_ != State::kPosted) {
      lock.unlock();
      const bool came = platform::SpinUntil(
          [this] {
            const State state = state_;
            return state == State::kPosted || state == State::kStopping;
          },
          kIdleSpin);
      lock.lock();
      if (!came) {
        changed_.wait(lock, [this] { return state_ == State::kPosted || state_ == State::kStopping; });
      }
      continue;
    }
    const std::uint8_t* const first = first_;
    const std::uint8_t* const second = second_;
    const std::size_t count = count_;
    // Unlocked while comparing, so the caller's wait can take the mutex.
    lock.unlock();
    const bool equal = std::memcmp(first, second, count) == 0;
    lock.lock();
    equal_ = equal;
    state_ = State::kDone;
    changed_.notify_all();
  }
}

}  // namespace lopshear::backup
