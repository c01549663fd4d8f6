// The write gathering of a regular file open for writing. Each DOS write is
// a block of its own; a file that is written block after block gathers its
// blocks and gives them to the host in one write of up to kGatherBytes,
// with the outcome the blocks would have had one by one:
// - a window of blocks is gathered only while the file system has room to
//   spare well beyond it and the file-size limit lies beyond its end, so
//   that a full disk or the limit, which can be foreseen, is met by a block
//   written on its own, at the block where it happens. Once a window is
//   refused, the file is written block by block for the rest of its life;
// - a failure that cannot be foreseen (a quota, another program filling the
//   disk, a device fault) makes the rest of the window go block by block
//   from where the host stopped: the file then holds what the single blocks
//   would have left.
// PosixFiles decides when a window goes to the host and to which call its
// failure is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/posix/posix_file_calls.h"

namespace lopshear::posix {

class GatheredWrites {
 public:
  static constexpr std::size_t kDosBlock = 512;
  static constexpr std::size_t kGatherBytes = 256 * 1024;

  // The calls must outlive this object.
  explicit GatheredWrites(const PosixFileCalls& calls) : calls_(&calls) {}

  bool Holding() const { return length_ > 0; }
  std::size_t Length() const { return length_; }
  // Whether a write of count bytes can join the window held now; when it
  // cannot, the window goes to the host before it.
  bool Joins(std::size_t count) const {
    return count > 0 && count % kDosBlock == 0 && length_ + count <= kGatherBytes;
  }
  // Whether a write of count bytes to fd is gathered: it joins the window,
  // or begins one where that is safe. (A shorter write ends a file: it goes
  // through after the window.)
  bool Takes(int fd, std::size_t count);
  // Gathers the bytes of a write that Takes; true when the window is full.
  bool Add(const void* buffer, std::size_t count);
  // Bytes of this file written through, past the window.
  void CountWrittenThrough(std::size_t count) { written_ += count; }

  // Brings the window to the host: the errno of the failure it met (a full
  // disk as ENOSPC), 0 when all reached it. taken: the bytes the host has.
  int Flush(int fd, std::size_t& taken);
  int Flush(int fd);

  // A failure of the window that another call brought to the host: the
  // file's next write, commit or close reports it.
  void KeepFailure(int host_errno) { kept_failure_ = host_errno; }
  bool HasKeptFailure() const { return kept_failure_ != 0; }
  int TakeKeptFailure();
  // The failure kept, else the outcome of flushing now.
  int WriteOut(int fd) { return HasKeptFailure() ? TakeKeptFailure() : Flush(fd); }
  // Drops the window and any kept failure (a file that is removed).
  void Forget();

 private:
  bool WindowIsSafe(int fd) const;

  const PosixFileCalls* calls_;
  std::vector<unsigned char> bytes_;
  std::size_t length_ = 0;
  std::uint64_t written_ = 0;
  bool may_gather_ = true;
  int kept_failure_ = 0;
};

}  // namespace lopshear::posix
