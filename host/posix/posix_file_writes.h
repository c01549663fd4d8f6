// The write path of PosixFiles over the shared PosixFileTable: DOS's write
// call, to a standard handle, a device or a disk file, and its cut at the
// current position on a write of zero bytes. A regular file open for writing
// gathers whole blocks (GatheredWrites), and the disk is asked to begin
// writing them as the file grows.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "host/posix/posix_file_table.h"

namespace lopshear::posix {

class PosixFileWrites {
 public:
  // The table must outlive this object.
  explicit PosixFileWrites(PosixFileTable& table);

  int Write(Handle handle, const void* buffer, std::size_t count, std::size_t& done);
  // The write to a disk file, once the caller has named it as the call's
  // attempt and forgotten its commit.
  int WriteToFile(PosixOpenFile& file, const void* buffer, std::size_t count, std::size_t& done);
  // Asks the disk to begin writing what the file gained up to end, once
  // that is a few MiB, so that its commit finds most of it written.
  static void BeginWritebackBefore(PosixOpenFile& file, off_t end);

 private:
  int WriteThrough(int fd, const void* buffer, std::size_t count, bool on_disk, std::size_t& done);
  int WriteGathered(PosixOpenFile& file, const void* buffer, std::size_t count, std::size_t& done);
  int WriteFailure(int host_errno, bool on_disk = true);
  int CutAtPosition(PosixOpenFile& file);

  PosixFileTable& table_;
  platform::FailureRecord& record_;
};

}  // namespace lopshear::posix
