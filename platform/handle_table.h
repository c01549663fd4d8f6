// DOS's handle table: handles 0 to 4 are the standard handles, which the
// host's own standard streams stand for (0 to 2); the files a program opens
// get the lowest free handle from 5 on, twenty at most. Each host keeps its
// own open file in an entry.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "platform/dos.h"

namespace lopshear::platform {

// Handles 0 to 2 reach the host's standard input, output and error.
constexpr bool IsStandardHandle(Handle handle) { return handle < 3; }

constexpr Handle kFirstFileHandle = 5;
constexpr std::size_t kMaxOpenFiles = 20;

template <typename Entry>
class HandleTable {
 public:
  static constexpr Handle kFirstHandle = kFirstFileHandle;
  static constexpr std::size_t kSize = kMaxOpenFiles;

  Entry* Find(Handle handle) {
    if (handle < kFirstHandle || handle >= kFirstHandle + kSize) return nullptr;
    auto& slot = slots_[handle - kFirstHandle];
    return slot ? &*slot : nullptr;
  }

  bool Full() const {
    return std::none_of(slots_.begin(), slots_.end(), [](const auto& slot) { return !slot; });
  }

  // The entry's handle, or nothing when the table is full (DOS error 4).
  std::optional<Handle> Enter(Entry entry) {
    for (std::size_t i = 0; i < kSize; ++i) {
      if (!slots_[i]) {
        slots_[i] = std::move(entry);
        return static_cast<Handle>(kFirstHandle + i);
      }
    }
    return std::nullopt;
  }

  void Remove(Handle handle) {
    if (Find(handle) != nullptr) slots_[handle - kFirstHandle].reset();
  }

  std::size_t OpenCount() const {
    return static_cast<std::size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const auto& slot) { return slot.has_value(); }));
  }

  // Every slot, open or free, in handle order.
  std::array<std::optional<Entry>, kSize>& Slots() { return slots_; }
  const std::array<std::optional<Entry>, kSize>& Slots() const { return slots_; }

  // The raw-mode bit that DOS keeps for a standard handle that is a device.
  bool StandardRaw(Handle handle) const { return IsStandardHandle(handle) && standard_raw_[handle]; }
  void SetStandardRaw(Handle handle, bool raw) {
    if (IsStandardHandle(handle)) standard_raw_[handle] = raw;
  }

 private:
  std::array<std::optional<Entry>, kSize> slots_;
  std::array<bool, 3> standard_raw_{};
};

}  // namespace lopshear::platform
