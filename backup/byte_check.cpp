#include "backup/byte_check.h"

#include <algorithm>
#include <cstring>

#include "fatal/run_end.h"

namespace lopshear::backup {

namespace {

namespace dos_error = platform::dos_error;
namespace error = fatal::error;

// The window Finish reads the rest of the backup in.
constexpr std::size_t kWindow = 1024 * 1024;

}  // namespace

ByteCheck::ByteCheck(platform::Files& files, platform::Handle backup, platform::Handle log,
                     std::uint64_t length_at_copy)
    : files_(files), backup_(backup), log_(log), length_at_copy_(length_at_copy) {}

std::size_t ByteCheck::ReadNext(platform::ByteBuffer& buffer, std::size_t count) {
  count = std::min(count, buffer.size());
  if (count == 0 || at_end_) return 0;
  try {
    std::size_t got = 0;
    if (files_.Read(backup_, buffer.data(), count, got) != dos_error::kNone) {
      Stop(error::kPathFileAccessError);
      return 0;
    }
    if (got == 0) {
      at_end_ = true;
      return 0;
    }
    if (!MatchesLog(buffer.data(), got)) return 0;
    matched_ += got;
    return got;
  } catch (const fatal::DeviceFailure& failure) {
    Stop(failure.error_code);
    return 0;
  }
}

// A log that ends before the backup does is not the backup's beginning.
bool ByteCheck::MatchesLog(const std::uint8_t* bytes, std::size_t count) {
  if (log_window_.size() < count) log_window_.resize(count);
  std::size_t have = 0;
  while (have < count) {
    std::size_t got = 0;
    if (files_.Read(log_, log_window_.data() + have, count - have, got) != dos_error::kNone) {
      Stop(error::kPathFileAccessError);
      return false;
    }
    if (got == 0) {
      Stop(error::kBackupDiffers);
      return false;
    }
    have += got;
  }
  if (std::memcmp(log_window_.data(), bytes, count) != 0) {
    Stop(error::kBackupDiffers);
    return false;
  }
  return true;
}

void ByteCheck::Stop(fatal::ErrorCode failure) {
  failure_ = failure;
  at_end_ = true;
}

void ByteCheck::Finish(fatal::Termination& termination) {
  platform::ByteBuffer window(kWindow);
  while (ReadNext(window, window.size()) > 0) {
  }
  if (failure_ != 0) termination.FatalError(failure_);
  // A backup that is shorter than the log was when the copy began is a
  // copy that stopped short, whatever the log holds now.
  if (matched_ < length_at_copy_) termination.FatalError(error::kBackupDiffers);
  passed_ = true;
}

}  // namespace lopshear::backup
