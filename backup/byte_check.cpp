#include "backup/byte_check.h"

#include <cstring>

#include "fatal/run_end.h"

namespace lopshear::backup {

namespace {

namespace dos_error = platform::dos_error;
namespace error = fatal::error;

// The pieces Finish reads the rest of the backup in.
constexpr std::size_t kPiece = 128 * 1024;

}  // namespace

ByteCheck::ByteCheck(platform::Files& files, platform::Handle backup, platform::Handle log,
                     std::uint64_t length_at_copy)
    : files_(files), backup_(backup), log_(log), length_at_copy_(length_at_copy) {}

std::size_t ByteCheck::ReadNext(std::uint8_t* buffer, std::size_t count) {
  if (at_end_ || count == 0) return 0;
  try {
    std::size_t got = 0;
    if (files_.Read(backup_, buffer, count, got) != dos_error::kNone) {
      Stop(error::kPathFileAccessError);
      return 0;
    }
    if (got == 0) {
      at_end_ = true;
      return 0;
    }
    if (!ReadLog(got)) return 0;
    if (std::memcmp(log_piece_.data(), buffer, got) != 0) {
      Stop(error::kBackupDiffers);
      return 0;
    }
    PieceMatched(got);
    return got;
  } catch (const fatal::DeviceFailure& failure) {
    Stop(failure.error_code);
    return 0;
  }
}

// A log that ends before the backup does is not the backup's beginning.
bool ByteCheck::ReadLog(std::size_t count) {
  if (log_piece_.size() < count) log_piece_.resize(count);
  std::size_t done = 0;
  while (done < count) {
    std::size_t got = 0;
    if (files_.Read(log_, log_piece_.data() + done, count - done, got) != dos_error::kNone) {
      Stop(error::kPathFileAccessError);
      return false;
    }
    if (got == 0) {
      Stop(error::kBackupDiffers);
      return false;
    }
    done += got;
  }
  return true;
}

void ByteCheck::Stop(fatal::ErrorCode failure) {
  failure_ = failure;
  at_end_ = true;
}

void ByteCheck::Finish(fatal::Termination& termination) {
  if (!at_end_) {
    std::vector<std::uint8_t> piece(kPiece);
    while (ReadNext(piece.data(), piece.size()) > 0) {
    }
  }
  if (failure_ != 0) termination.FatalError(failure_);
  // A backup shorter than the log was when the copy began is a copy that
  // stopped short, whatever the log holds now.
  if (matched_ < length_at_copy_) termination.FatalError(error::kBackupDiffers);
  passed_ = true;
}

}  // namespace lopshear::backup
