// PosixFiles' reads in the background: the host read is made by the
// background reader; FinishRead reports it as Read would have, on the
// run's own thread, so the failure record and the critical-error handler
// are only ever touched there.
#include "host/posix/posix_files.h"

namespace lopshear::posix {

void PosixFiles::StartRead(Handle handle, void* buffer, std::size_t count) {
  if (platform::IsStandardHandle(handle) || count < ReadAhead::kBytes) return;
  OpenFile* file = table_.Find(handle);
  if (file == nullptr || !file->read_ahead || file->read_ahead->UnreadLength() > 0) return;
  if (file->background_buffer != nullptr) return;
  // As Read does: what this run wrote to the file through another handle
  // reaches the host first.
  FlushGatheredOf(file->identity);
  if (!background_reader_.Start(file->fd, buffer, count)) return;
  file->background_buffer = buffer;
  file->background_count = count;
}

int PosixFiles::FinishRead(Handle handle, void* buffer, std::size_t count, std::size_t& done) {
  OpenFile* file = platform::IsStandardHandle(handle) ? nullptr : table_.Find(handle);
  if (file == nullptr || file->background_buffer == nullptr) return Read(handle, buffer, count, done);
  const bool same_read = file->background_buffer == buffer && file->background_count == count;
  file->background_buffer = nullptr;
  const BackgroundReader::Outcome outcome = background_reader_.Finish(file->fd);
  attempt_ = file->host_path;  // a read error names the file read
  done = 0;
  // A finish that is not the start's breaks the contract: its bytes went
  // elsewhere.
  if (!same_read) return record_.Fail(platform::dos_error::kInvalidHandle);
  if (outcome.error != 0) return FailHost(outcome.error, platform::Transfer::kRead, true);
  done = outcome.done;
  return record_.Succeed();
}

}  // namespace lopshear::posix
