// HostFiles' write path. Each DOS write is a block of its own; a regular
// file that is written block after block gathers its blocks and gives them
// to the host in one write of up to kGatherBytes, with the outcome the
// blocks would have had one by one:
// - a window of blocks is gathered only while the file system has room to
//   spare well beyond it and the file-size limit lies beyond its end, so
//   that a full disk or the limit, which can be foreseen, is met by a block
//   written on its own, at the block where it happens. Once a window is
//   refused, the handle writes every block through for the rest of its life;
// - a failure that cannot be foreseen (a quota, another program filling the
//   disk, a device fault) makes the rest of the window go block by block
//   from where the host stopped: the file then holds what the single blocks
//   would have left, and the failure is reported on the call that brought
//   the window to the host (the write that filled it, or a commit, a close,
//   another write, a cut, a read of the file);
// - every other call that could see the file, under any name, brings the
//   gathered bytes to the host first; a failure it meets waits for the
//   gathering handle's next write, commit or close.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/host_files.h"
#include "platform/host_writeback.h"

namespace lopshear::platform {

namespace {

constexpr std::size_t kDosBlock = 512;
constexpr std::size_t kGatherBytes = 256 * 1024;
// A short file gains nothing from gathering: its first blocks go one by one.
constexpr std::uint64_t kWrittenBeforeGathering = 64 * 1024;
// Room beyond a window that the file system must have before it is gathered:
// for its own bookkeeping and for other programs writing meanwhile.
constexpr std::uint64_t kSpareBytes = 3 * kGatherBytes + 1024 * 1024;

constexpr int kStandardHostHandles = 3;  // stdin, stdout, stderr

bool IsStandardHandle(Handle handle) { return handle < kStandardHostHandles; }

bool IsFullDisk(int host_errno) {
  return host_errno == ENOSPC || host_errno == EDQUOT || host_errno == EFBIG;
}

ssize_t WriteRetrying(const HostFiles::WriteCall& call, int fd, const void* buffer,
                      std::size_t count) {
  ssize_t n;
  do {
    n = call(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

int HostFiles::Write(Handle handle, const void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  if (IsStandardHandle(handle)) return WriteThrough(handle, buffer, count, false, done);
  OpenFile* file = Find(handle);
  if (file == nullptr) return Fail(dos_error::kInvalidHandle);
  FlushAllGathered(file);
  attempt_ = file->host_path;
  if (file->character_device) return WriteThrough(file->fd, buffer, count, false, done);
  return WriteToFile(*file, buffer, count, done);
}

// A full disk is a write that falls short, not an error, as under DOS.
int HostFiles::WriteFailure(int host_errno, bool on_disk) {
  if (IsFullDisk(host_errno)) return Succeed();
  if (host_errno == EBADF) return Fail(dos_error::kAccessDenied);  // a read-only handle
  return FailHost(host_errno, Transfer::kWrite, on_disk);
}

int HostFiles::WriteThrough(int fd, const void* buffer, std::size_t count, bool on_disk,
                            std::size_t& done) {
  if (count == 0) return Succeed();
  const ssize_t n = WriteRetrying(write_call_, fd, buffer, count);
  if (n < 0) return WriteFailure(errno, on_disk);
  done = static_cast<std::size_t>(n);
  return Succeed();
}

int HostFiles::WriteToFile(OpenFile& file, const void* buffer, std::size_t count,
                           std::size_t& done) {
  // A cut cannot fall short: a full disk met by the bytes before it is
  // reported as one.
  const auto report = [this, count](int failure) {
    return count > 0 ? WriteFailure(failure) : FailHost(failure, Transfer::kWrite, true);
  };
  if (file.pending_errno != 0) return report(TakePendingFailure(file));
  // A window that this write does not join goes to the host first.
  if (count == 0 || count % kDosBlock != 0 || file.gathered_length + count > kGatherBytes) {
    if (const int failure = FlushGathered(file)) return report(failure);
  }
  if (count == 0) return Cut(file);
  if (!MayGather(file, count)) {
    const int result = WriteThrough(file.fd, buffer, count, true, done);
    file.written += done;
    return result;
  }
  std::memcpy(file.gathered.data() + file.gathered_length, buffer, count);
  file.gathered_length += count;
  gathering_ |= (std::uint32_t{1} << file.slot);
  file.written += count;
  done = count;
  if (file.gathered_length < kGatherBytes) return Succeed();
  // The window is full: it goes to the host on the write that filled it.
  const std::size_t before = file.gathered_length - count;
  std::size_t taken = 0;
  const int failure = FlushGathered(file, taken);
  if (failure == 0) return Succeed();
  done = taken > before ? taken - before : 0;
  return WriteFailure(failure);
}

// DOS cuts a file at the current position on a write of zero bytes.
int HostFiles::Cut(OpenFile& file) {
  const off_t position = lseek(file.fd, 0, SEEK_CUR);
  if (position < 0) return FailHost(errno, Transfer::kWrite, true);
  if (ftruncate(file.fd, position) != 0) {
    if (errno == EBADF || errno == EINVAL) return Fail(dos_error::kAccessDenied);
    return FailHost(errno, Transfer::kWrite, true);
  }
  return Succeed();
}

// Whether a write of whole blocks that fits the window joins it, or begins
// one. (A shorter write ends a file: it goes through after the window.)
bool HostFiles::MayGather(OpenFile& file, std::size_t count) {
  if (!file.may_gather || count % kDosBlock != 0 || count > kGatherBytes) return false;
  if (file.gathered_length > 0) return true;
  if (file.written < kWrittenBeforeGathering) return false;
  if (!WindowIsSafe(file)) {
    file.may_gather = false;
    return false;
  }
  file.gathered.resize(kGatherBytes);
  return true;
}

// A window of kGatherBytes from the file's position can meet neither a full
// disk nor the file-size limit.
bool HostFiles::WindowIsSafe(OpenFile& file) {
  const std::optional<std::uint64_t> free_bytes = space_call_(file.fd);
  if (!free_bytes || *free_bytes < kGatherBytes + kSpareBytes) return false;
  const off_t position = lseek(file.fd, 0, SEEK_CUR);
  if (position < 0) return false;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  return limit.rlim_cur == RLIM_INFINITY ||
         static_cast<std::uint64_t>(position) + kGatherBytes <= limit.rlim_cur;
}

int HostFiles::FlushGathered(OpenFile& file) {
  std::size_t taken = 0;
  return FlushGathered(file, taken);
}

// When the host takes less than the window, the rest goes block by block from
// where it stopped, as the single blocks would have met the disk: the first
// block that falls short or fails is the outcome.
int HostFiles::FlushGathered(OpenFile& file, std::size_t& taken) {
  taken = 0;
  const std::size_t length = file.gathered_length;
  if (length == 0) return 0;
  file.gathered_length = 0;
  gathering_ &= ~(std::uint32_t{1} << file.slot);
  const unsigned char* bytes = file.gathered.data();
  const ssize_t whole = WriteRetrying(write_call_, file.fd, bytes, length);
  if (whole > 0) taken = static_cast<std::size_t>(whole);
  if (taken == length) {
    StartWriteback(file.fd);
    return 0;
  }
  file.may_gather = false;
  while (taken < length) {
    const std::size_t block_end = std::min(length, (taken / kDosBlock + 1) * kDosBlock);
    const ssize_t n = WriteRetrying(write_call_, file.fd, bytes + taken, block_end - taken);
    if (n < 0) return errno;
    taken += static_cast<std::size_t>(n);
    if (taken < block_end) return ENOSPC;  // a block that falls short: the disk is full
  }
  return 0;
}

int HostFiles::TakePendingFailure(OpenFile& file) {
  const int failure = file.pending_errno;
  file.pending_errno = 0;
  return failure;
}

void HostFiles::FlushAllGathered(const OpenFile* except) {
  for (std::uint32_t slots = gathering_; slots != 0; slots &= slots - 1) {
    OpenFile& file = *table_[static_cast<std::size_t>(std::countr_zero(slots))];
    if (&file == except) continue;
    if (const int failure = FlushGathered(file)) file.pending_errno = failure;
  }
}

void HostFiles::FlushGatheredOf(const Identity& identity) {
  for (std::uint32_t slots = gathering_; slots != 0; slots &= slots - 1) {
    OpenFile& file = *table_[static_cast<std::size_t>(std::countr_zero(slots))];
    if (file.identity != identity) continue;
    if (const int failure = FlushGathered(file)) file.pending_errno = failure;
  }
}

}  // namespace lopshear::platform
