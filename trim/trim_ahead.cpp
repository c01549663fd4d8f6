#include "trim/trim_ahead.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>

#include "platform/spin_until.h"
#include "trim/text_file.h"

namespace lopshear::trim {

namespace {

// The piece the loop works on, and those taken ahead of it.
constexpr std::size_t kSlots = 6;
constexpr std::size_t kHelpers = 2;
// How long the loop spins for a piece a helper is trimming before it
// sleeps: a piece takes a helper some tens of microseconds, and waking a
// sleeping thread costs about as much.
constexpr std::chrono::microseconds kDoneSpin{200};
// How long a helper spins for the next piece before it sleeps: waking it
// would cost the loop a system call for each piece.
constexpr std::chrono::microseconds kIdleSpin{1000};

}  // namespace

TrimAhead::TrimAhead(ByteSource& source, std::string_view cutoff_text, platform::Process& helpers,
                     WhenBehind when_behind)
    : source_(source), cutoff_text_(cutoff_text), helper_source_(helpers),
      when_behind_(when_behind) {}

TrimAhead::~TrimAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

std::size_t TrimAhead::ReadNext(platform::ByteBuffer& buffer, std::size_t count) {
  count = std::min(count, buffer.size());
  if (current_ != nullptr) {
    current_->state = State::kFree;
    free_.push_back(current_);
    current_ = nullptr;
    current_trimmed_ = false;
  }
  if (!in_slots_) {
    const std::size_t got = source_.ReadNext(buffer, count);
    if (count >= kPieceSize && got == count) in_slots_ = StartHelpers();
    return got;
  }
  Refill();
  if (pulled_.empty()) return 0;
  return HandOut(TakeNext(), buffer, count);
}

std::size_t TrimAhead::HandOut(Slot* slot, platform::ByteBuffer& buffer, std::size_t count) {
  if (slot->valid > count) {
    // A smaller request than the piece: its start, untrimmed.
    std::memcpy(buffer.data(), slot->bytes.data(), count);
    slot->valid -= count;
    std::memmove(slot->bytes.data(), slot->bytes.data() + count, slot->valid);
    slot->trimmed_ok = false;
    pulled_.push_front(slot);
    return count;
  }
  if (slot->bytes.size() < buffer.size()) slot->bytes.resize(buffer.size());
  slot->bytes.swap(buffer);
  current_ = slot;
  current_trimmed_ = slot->trimmed_ok &&
                     (slot->trimmed.end > slot->trimmed.start || slot->trimmed.first_line_plain);
  if (slot->trimmed_ok) ++trimmed_pieces_;
  return slot->valid;
}

void TrimAhead::Refill() {
  while (!source_ended_ && !free_.empty()) {
    Slot* slot = free_.back();
    free_.pop_back();
    if (slot->bytes.size() < kPieceSize) slot->bytes.resize(kPieceSize);
    slot->valid = source_.ReadNext(slot->bytes, kPieceSize);
    if (slot->valid == 0) {
      source_ended_ = true;
      free_.push_back(slot);
      return;
    }
    pulled_.push_back(slot);
    {
      std::lock_guard lock(mutex_);
      slot->state = State::kQueued;
      queued_.push_back(slot);
      queued_count_ = queued_.size();
    }
    work_.notify_one();
  }
}

TrimAhead::Slot* TrimAhead::TakeNext() {
  Slot* slot = pulled_.front();
  pulled_.pop_front();
  {
    std::lock_guard lock(mutex_);
    if (slot->state == State::kQueued && when_behind_ == WhenBehind::kTakeBack) {
      std::erase(queued_, slot);
      queued_count_ = queued_.size();
      slot->trimmed_ok = false;
      slot->state = State::kDone;
    }
  }
  WaitUntilDone(*slot);
  return slot;
}

void TrimAhead::WaitUntilDone(const Slot& slot) {
  if (platform::SpinUntil([&slot] { return slot.state == State::kDone; }, kDoneSpin)) return;
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&slot] { return slot.state == State::kDone; });
}

TrimAhead::Slot* TrimAhead::NextQueued(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (stopping_) return nullptr;
    if (!queued_.empty()) {
      Slot* slot = queued_.front();
      queued_.pop_front();
      queued_count_ = queued_.size();
      return slot;
    }
    // Another helper may take the piece that ends the spin: then spin again.
    lock.unlock();
    const bool piece_came =
        platform::SpinUntil([this] { return queued_count_ != 0 || stopping_; }, kIdleSpin);
    lock.lock();
    if (!piece_came) work_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
  }
}

bool TrimAhead::StartHelpers() {
  for (std::size_t i = 0; i < kSlots; ++i) {
    slots_.push_back(std::make_unique<Slot>());
    free_.push_back(slots_.back().get());
  }
  try {
    for (std::size_t i = 0; i < kHelpers; ++i)
      helpers_.push_back(helper_source_.StartHelper([this] { Help(); }));
  } catch (const std::system_error&) {
  }
  return !helpers_.empty();
}

void TrimAhead::Help() {
  // Each helper's own filter: the filter learns the line heads it meets. A
  // helper that cannot have them hands its pieces over untrimmed.
  std::optional<TrimFilter> filter;
  std::optional<PieceLines> lines;
  try {
    filter.emplace(cutoff_text_);
    lines.emplace(kPieceSize);
  } catch (const std::bad_alloc&) {
    filter.reset();
    lines.reset();
  }
  std::unique_lock lock(mutex_);
  while (Slot* slot = NextQueued(lock)) {
    slot->state = State::kTrimming;
    lock.unlock();
    bool trimmed = false;
    if (filter && lines) {
      try {
        TrimPiece(slot->bytes.data(), slot->valid, *filter, *lines, slot->trimmed);
        trimmed = true;
      } catch (const std::bad_alloc&) {
      }
    }
    lock.lock();
    slot->trimmed_ok = trimmed;
    slot->state = State::kDone;
    done_.notify_all();
  }
}

}  // namespace lopshear::trim
