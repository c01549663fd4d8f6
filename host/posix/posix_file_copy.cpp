#include "host/posix/posix_file_copy.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "host/posix/posix_dos_files.h"
#include "host/posix/posix_file_writes.h"
#include "host/posix/posix_writeback.h"

#ifdef __linux__
#include <linux/fs.h>
#endif

namespace lopshear::posix {

namespace dos_error = platform::dos_error;
using platform::Transfer;

namespace {

// The kernel copies in pieces of this size, and the disk is set to write
// each while the next is copied.
constexpr std::size_t kCopyPiece = 8 * 1024 * 1024;
constexpr std::size_t kFallbackBlock = 64 * 1024;

// The kernel cannot copy between these two files; reads and writes can.
bool CopyUnsupported(int host_errno) {
  return host_errno == EXDEV || host_errno == EINVAL || host_errno == ENOSYS ||
         host_errno == EOPNOTSUPP || host_errno == EBADF;
}

std::optional<off_t> Position(int fd) {
  const off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0) return std::nullopt;
  return position;
}

// Both files at their starts and the target empty: the target can share the
// source's data as a whole.
bool Clone(int from, int to, std::uint64_t& done) {
  struct stat source {};
  struct stat target {};
  if (Position(from) != 0 || Position(to) != 0 || fstat(from, &source) != 0 ||
      fstat(to, &target) != 0 || target.st_size != 0) {
    return false;
  }
#ifdef FICLONE
  if (ioctl(to, FICLONE, from) != 0) return false;
#else
  return false;
#endif
  lseek(from, source.st_size, SEEK_SET);
  lseek(to, source.st_size, SEEK_SET);
  done = static_cast<std::uint64_t>(source.st_size);
  return true;
}

}  // namespace

PosixFileCopy::PosixFileCopy(PosixFileTable& table, PosixDosFiles& reads, PosixFileWrites& writes)
    : table_(table), record_(table.Record()), reads_(reads), writes_(writes) {}

// Inside the host, without the data passing through the program: a shared
// copy of the data (a clone) where the file system offers one, else the
// kernel's copy between the files, else reads and writes.

int PosixFileCopy::CopyFile(Handle from, Handle to, std::uint64_t& done) {
  done = 0;
  table_.FlushAllGathered();
  PosixOpenFile* source = table_.Find(from);
  PosixOpenFile* target = table_.Find(to);
  if (source == nullptr || target == nullptr) return record_.Fail(dos_error::kInvalidHandle);
  if (source->device || target->device) return record_.Fail(dos_error::kInvalidFunction);
  table_.SetAttempt(target->host_path);
  table_.ForgetCommit(target->identity);
  if (target->gathered && target->gathered->HasKeptFailure()) {
    return table_.FailHost(target->gathered->TakeKeptFailure(), Transfer::kWrite, true);
  }

  // Bytes the source's read-ahead holds were taken from its host file
  // already: they go first.
  if (source->read_ahead && source->read_ahead->UnreadLength() > 0) {
    ReadAhead& ahead = *source->read_ahead;
    const std::size_t length = ahead.UnreadLength();
    std::size_t written = 0;
    const int result = writes_.WriteToFile(*target, ahead.Unread(), length, written);
    ahead.Consume(written);
    done += written;
    if (result != dos_error::kNone) return result;
    if (written < length) return table_.FailHost(ENOSPC, Transfer::kWrite, true);
  }
  if (done == 0 && Clone(source->fd, target->fd, done)) return record_.Succeed();

  // The disk is asked to begin writing the pieces copied as the copy goes
  // on; what is left of it, at the end.
  for (;;) {
    const ssize_t n = copy_file_range(source->fd, nullptr, target->fd, nullptr, kCopyPiece, 0);
    if (n == 0) {
      StartWriteback(target->fd);
      return record_.Succeed();
    }
    if (n > 0) {
      done += static_cast<std::uint64_t>(n);
      if (const std::optional<off_t> end = Position(target->fd)) {
        PosixFileWrites::BeginWritebackBefore(*target, *end);
      }
      continue;
    }
    if (errno == EINTR) continue;
    if (!CopyUnsupported(errno)) return table_.FailHost(errno, Transfer::kWrite, true);
    break;
  }

  std::vector<unsigned char> block(kFallbackBlock);
  for (;;) {
    std::size_t got = 0;
    if (const int result = reads_.Read(from, block.data(), block.size(), got)) return result;
    if (got == 0) return record_.Succeed();
    std::size_t written = 0;
    if (const int result = writes_.Write(to, block.data(), got, written)) return result;
    done += written;
    if (written < got) return table_.FailHost(ENOSPC, Transfer::kWrite, true);
  }
}

}  // namespace lopshear::posix
