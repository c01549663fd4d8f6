// PosixFiles' reads in the background: the host read is made by the
// background reader; FinishRead reports it as Read would have, on the
// run's own thread, so the failure record and the critical-error handler
// are only ever touched there.
#include <unistd.h>

#include <algorithm>

#include "host/posix/posix_files.h"

namespace lopshear::posix {

bool PosixFiles::ReadsInBackground(const OpenFile& file) {
  return std::any_of(file.started_reads.begin(), file.started_reads.end(),
                     [](const StartedRead& started) { return started.in_background; });
}

// A read made at its finish holds back every read started after it: they
// are made at their finishes too, so that each reads on where the one
// before it ended.
bool PosixFiles::MayReadInBackground(const OpenFile& file, std::size_t count) {
  if (count < ReadAhead::kBytes || !file.read_ahead) return false;
  if (file.read_ahead->UnreadLength() > 0) return false;
  if (file.started_reads.size() >= kMostReadsStarted) return false;
  return std::all_of(file.started_reads.begin(), file.started_reads.end(),
                     [](const StartedRead& started) { return started.in_background; });
}

void PosixFiles::StartRead(Handle handle, void* buffer, std::size_t count) {
  if (platform::IsStandardHandle(handle)) return;
  OpenFile* file = table_.Find(handle);
  if (file == nullptr) return;
  StartedRead started{buffer, count, false};
  if (MayReadInBackground(*file, count)) {
    if (file->started_reads.empty()) {
      // As Read does: what this run wrote to the file through another
      // handle reaches the host first.
      FlushGatheredOf(file->identity);
      file->read_position = lseek(file->fd, 0, SEEK_CUR);
    }
    started.in_background = background_reader_.Start(file->fd, buffer, count);
  }
  file->started_reads.push_back(started);
}

int PosixFiles::FinishRead(Handle handle, void* buffer, std::size_t count, std::size_t& done) {
  OpenFile* file = platform::IsStandardHandle(handle) ? nullptr : table_.Find(handle);
  if (file == nullptr || file->started_reads.empty()) return Read(handle, buffer, count, done);
  const StartedRead started = file->started_reads.front();
  file->started_reads.erase(file->started_reads.begin());
  done = 0;
  // A finish that is not the start's breaks the contract: its bytes went
  // elsewhere.
  const bool same_read = started.buffer == buffer && started.count == count;
  if (!started.in_background) {
    if (!same_read) return record_.Fail(platform::dos_error::kInvalidHandle);
    return Read(handle, buffer, count, done);
  }
  const BackgroundReader::Outcome outcome = background_reader_.Finish(file->fd);
  file->read_position += static_cast<off_t>(outcome.done);
  attempt_ = file->host_path;  // a read error names the file read
  if (!same_read) return record_.Fail(platform::dos_error::kInvalidHandle);
  if (outcome.error != 0) return FailHost(outcome.error, platform::Transfer::kRead, true);
  done = outcome.done;
  return record_.Succeed();
}

}  // namespace lopshear::posix
