// PosixFiles' search for a byte: what the read-ahead holds first, then the
// rest of the file by ByteSearch's threads, and the read position put at
// the byte found.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/posix/posix_files.h"

namespace lopshear::posix {

namespace dos_error = platform::dos_error;

int PosixFiles::SkipToByte(Handle handle, std::uint8_t value, std::uint64_t& skipped) {
  skipped = 0;
  if (platform::IsStandardHandle(handle)) return record_.Fail(dos_error::kInvalidFunction);
  OpenFile* file = table_.Find(handle);
  if (file == nullptr) return record_.Fail(dos_error::kInvalidHandle);
  if (!file->read_ahead) return record_.Fail(dos_error::kInvalidFunction);
  attempt_ = file->host_path;  // a read error names the file read
  // As Read does: what this run wrote to the file reaches the host first.
  FlushGatheredOf(file->identity);
  ReadAhead& ahead = *file->read_ahead;
  const std::size_t held = ahead.UnreadLength();
  if (const void* hit = std::memchr(ahead.Unread(), value, held)) {
    skipped = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - ahead.Unread());
    ahead.Consume(skipped);
    return record_.Succeed();
  }
  ahead.Consume(held);
  skipped = held;
  const off_t from = lseek(file->fd, 0, SEEK_CUR);
  struct stat info {};
  if (from < 0 || fstat(file->fd, &info) != 0) return FailHost(errno, platform::Transfer::kRead, true);
  const ByteSearch::Outcome outcome = byte_search_.Find(file->fd, value, from, info.st_size);
  if (!outcome.found && outcome.error != 0) return FailHost(outcome.error, platform::Transfer::kRead, true);
  const off_t to = outcome.found ? *outcome.found : std::max(from, info.st_size);
  lseek(file->fd, to, SEEK_SET);
  skipped += static_cast<std::uint64_t>(to - from);
  return record_.Succeed();
}

}  // namespace lopshear::posix
