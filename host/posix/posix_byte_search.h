// The first byte of a value in a range of a file, looked for by several
// threads at once: each reads its own part of the range with pread and
// searches it while the bytes are still in its core's cache. A large log
// is searched for an end mark at the speed of several cores instead of one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace lopshear::posix {

class ByteSearch {
 public:
  // The host's pread, replaceable so that tests can make a read fail.
  using ReadAtCall = std::function<ssize_t(int fd, void* buffer, std::size_t count, off_t offset)>;

  struct Outcome {
    std::optional<off_t> found;  // the first byte of the value in the range
    int error = 0;               // errno of a read that failed before any found byte
  };

  // threads: how many search at once; by default as many as the processor
  // has cores, at most four. piece: the bytes each reads at a time.
  explicit ByteSearch(unsigned threads = DefaultThreads(), std::size_t piece = kPiece);

  // Searches the file on fd from begin up to end (or its end, if it is
  // shorter). A range smaller than a piece for each thread is searched on
  // the caller's thread alone; threads that cannot be had leave their parts
  // to the caller.
  Outcome Find(int fd, std::uint8_t value, off_t begin, off_t end) const;

  void SetReadAtCall(ReadAtCall call) { read_at_ = std::move(call); }

  static unsigned DefaultThreads();
  static constexpr std::size_t kPiece = 256 * 1024;

 private:
  struct Part;
  void SearchPart(int fd, std::uint8_t value, Part& part) const;

  unsigned threads_;
  std::size_t piece_;
  ReadAtCall read_at_;
};

}  // namespace lopshear::posix
