#include "host/posix/posix_file_writes.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "host/posix/posix_errors.h"
#include "host/posix/posix_file_calls.h"
#include "host/posix/posix_writeback.h"

namespace lopshear::posix {

namespace dos_error = platform::dos_error;
using platform::Transfer;

PosixFileWrites::PosixFileWrites(PosixFileTable& table) : table_(table), record_(table.Record()) {
  // A file-size limit is a full disk: the write falls short instead of the
  // process being killed.
  std::signal(SIGXFSZ, SIG_IGN);
}

// A regular file open for writing gathers whole blocks (GatheredWrites); a
// failure of its window that cannot be foreseen is reported on the call
// that brought the window to the host (the write that filled it, or a
// commit, a close, another write, a cut, a read of the file). Every other
// call that could see the file, under any name, brings the gathered bytes
// to the host first; a failure it meets waits for the gathering handle's
// next write, commit or close.

int PosixFileWrites::Write(Handle handle, const void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  if (platform::IsStandardHandle(handle)) return WriteThrough(handle, buffer, count, false, done);
  PosixOpenFile* file = table_.Find(handle);
  if (file == nullptr) return record_.Fail(dos_error::kInvalidHandle);
  table_.FlushAllGathered(file);
  table_.SetAttempt(file->host_path);
  if (file->device) return WriteThrough(file->fd, buffer, count, false, done);
  table_.ForgetCommit(file->identity);
  return WriteToFile(*file, buffer, count, done);
}

// A full disk is a write that falls short, not an error, as under DOS.
int PosixFileWrites::WriteFailure(int host_errno, bool on_disk) {
  if (IsFullDisk(host_errno)) return record_.Succeed();
  if (host_errno == EBADF) return record_.Fail(dos_error::kAccessDenied);  // a read-only handle
  return table_.FailHost(host_errno, Transfer::kWrite, on_disk);
}

int PosixFileWrites::WriteThrough(int fd, const void* buffer, std::size_t count, bool on_disk,
                                  std::size_t& done) {
  if (count == 0) return record_.Succeed();
  const ssize_t n = WriteRetrying(table_.Calls().write, fd, buffer, count);
  if (n < 0) return WriteFailure(errno, on_disk);
  done = static_cast<std::size_t>(n);
  return record_.Succeed();
}

int PosixFileWrites::WriteToFile(PosixOpenFile& file, const void* buffer, std::size_t count,
                                 std::size_t& done) {
  if (!file.gathered) {
    // Open for reading only: the host refuses the write, and a cut.
    return count == 0 ? CutAtPosition(file) : WriteThrough(file.fd, buffer, count, true, done);
  }
  GatheredWrites& gathered = *file.gathered;
  // A cut cannot fall short: a full disk met by the bytes before it is
  // reported as one.
  const auto report = [this, count](int failure) {
    return count > 0 ? WriteFailure(failure) : table_.FailHost(failure, Transfer::kWrite, true);
  };
  if (gathered.HasKeptFailure()) return report(gathered.TakeKeptFailure());
  // A window that this write does not join goes to the host first.
  if (!gathered.Joins(count)) {
    if (const int failure = gathered.Flush(file.fd)) return report(failure);
  }
  if (count == 0) return CutAtPosition(file);
  if (!gathered.Takes(file.fd, count)) {
    const int result = WriteThrough(file.fd, buffer, count, true, done);
    gathered.CountWrittenThrough(done);
    return result;
  }
  return WriteGathered(file, buffer, count, done);
}

// The window goes to the host on the write that fills it; every few MiB the
// disk is asked to begin writing what the file has gained.
int PosixFileWrites::WriteGathered(PosixOpenFile& file, const void* buffer, std::size_t count,
                                   std::size_t& done) {
  GatheredWrites& gathered = *file.gathered;
  done = count;
  if (!gathered.Add(buffer, count)) return record_.Succeed();
  const std::size_t before = gathered.Length() - count;
  std::size_t taken = 0;
  const int failure = gathered.Flush(file.fd, taken);
  if (failure == 0) {
    BeginWritebackBefore(file, lseek(file.fd, 0, SEEK_CUR));
    return record_.Succeed();
  }
  done = taken > before ? taken - before : 0;
  return WriteFailure(failure);
}

void PosixFileWrites::BeginWritebackBefore(PosixOpenFile& file, off_t end) {
  constexpr off_t kWritebackStep = 8 * 1024 * 1024;
  if (end - file.writeback_from < kWritebackStep) return;
  StartWriteback(file.fd, file.writeback_from, end - file.writeback_from);
  file.writeback_from = end;
}

// DOS cuts a file at the current position on a write of zero bytes.
int PosixFileWrites::CutAtPosition(PosixOpenFile& file) {
  const off_t position = lseek(file.fd, 0, SEEK_CUR);
  if (position < 0) return table_.FailHost(errno, Transfer::kWrite, true);
  if (ftruncate(file.fd, position) != 0) {
    if (errno == EBADF || errno == EINVAL) return record_.Fail(dos_error::kAccessDenied);
    return table_.FailHost(errno, Transfer::kWrite, true);
  }
  return record_.Succeed();
}

}  // namespace lopshear::posix
