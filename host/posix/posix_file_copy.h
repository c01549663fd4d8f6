// The whole-file copy of PosixFiles over the shared PosixFileTable, inside
// the host: what the source's read-ahead holds goes first, through the
// write path; then a shared copy of the data (a clone) where the file
// system offers one, else the kernel's copy between the files, else DOS's
// reads and writes.
#pragma once

#include <cstdint>

#include "host/posix/posix_file_table.h"

namespace lopshear::posix {

class PosixDosFiles;
class PosixFileWrites;

class PosixFileCopy {
 public:
  // The table, the reads and the writes must outlive this object.
  PosixFileCopy(PosixFileTable& table, PosixDosFiles& reads, PosixFileWrites& writes);

  // Copies the rest of the file open on from into the one open on to, from
  // their current positions; commits nothing. done: the bytes copied; 39
  // when the disk fills.
  int CopyFile(Handle from, Handle to, std::uint64_t& done);

 private:
  PosixFileTable& table_;
  platform::FailureRecord& record_;
  PosixDosFiles& reads_;
  PosixFileWrites& writes_;
};

}  // namespace lopshear::posix
