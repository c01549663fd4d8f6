#include "host/posix/posix_gathered_writes.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lopshear::posix {

namespace {

// A short file gains nothing from gathering: its first blocks go one by one.
constexpr std::uint64_t kWrittenBeforeGathering = 64 * 1024;
// Room beyond a window that the file system must have before it is gathered:
// for its own bookkeeping and for other programs writing meanwhile.
constexpr std::uint64_t kSpareBytes = 3 * GatheredWrites::kGatherBytes + 1024 * 1024;

}  // namespace

bool GatheredWrites::Takes(int fd, std::size_t count) {
  if (!may_gather_ || count % kDosBlock != 0 || count > kGatherBytes) return false;
  if (length_ > 0) return true;
  if (written_ < kWrittenBeforeGathering) return false;
  if (!WindowIsSafe(fd)) {
    may_gather_ = false;
    return false;
  }
  bytes_.resize(kGatherBytes);
  return true;
}

bool GatheredWrites::Add(const void* buffer, std::size_t count) {
  std::memcpy(bytes_.data() + length_, buffer, count);
  length_ += count;
  written_ += count;
  return length_ >= kGatherBytes;
}

// A window of kGatherBytes from the file's position can meet neither a full
// disk nor the file-size limit.
bool GatheredWrites::WindowIsSafe(int fd) const {
  const std::optional<std::uint64_t> free_bytes = calls_->space(fd);
  if (!free_bytes || *free_bytes < kGatherBytes + kSpareBytes) return false;
  const off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0) return false;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  return limit.rlim_cur == RLIM_INFINITY ||
         static_cast<std::uint64_t>(position) + kGatherBytes <= limit.rlim_cur;
}

int GatheredWrites::Flush(int fd) {
  std::size_t taken = 0;
  return Flush(fd, taken);
}

// When the host takes less than the window, the rest goes block by block from
// where it stopped, as the single blocks would have met the disk: the first
// block that falls short or fails is the outcome.
int GatheredWrites::Flush(int fd, std::size_t& taken) {
  taken = 0;
  const std::size_t length = length_;
  if (length == 0) return 0;
  length_ = 0;
  const unsigned char* bytes = bytes_.data();
  const ssize_t whole = WriteRetrying(calls_->write, fd, bytes, length);
  if (whole > 0) taken = static_cast<std::size_t>(whole);
  if (taken == length) return 0;
  may_gather_ = false;
  while (taken < length) {
    const std::size_t block_end = std::min(length, (taken / kDosBlock + 1) * kDosBlock);
    const ssize_t n = WriteRetrying(calls_->write, fd, bytes + taken, block_end - taken);
    if (n < 0) return errno;
    taken += static_cast<std::size_t>(n);
    if (taken < block_end) return ENOSPC;  // a block that falls short: the disk is full
  }
  return 0;
}

int GatheredWrites::TakeKeptFailure() {
  const int failure = kept_failure_;
  kept_failure_ = 0;
  return failure;
}

void GatheredWrites::Forget() {
  length_ = 0;
  kept_failure_ = 0;
}

}  // namespace lopshear::posix
