// The read-ahead of a file open for reading: DOS programs read in small
// blocks, the host is asked for 64 KiB at a time. A read larger than the
// buffer goes to the host directly once the buffer is empty.
#pragma once

#include <cstddef>
#include <memory>

namespace lopshear::posix {

class ReadAhead {
 public:
  static constexpr std::size_t kBytes = 64 * 1024;

  // The buffer is left unset: only the bytes a read puts there are used,
  // and a small file touches only the memory it fills.
  ReadAhead() : buffer_(std::make_unique_for_overwrite<unsigned char[]>(kBytes)) {}

  // Reads up to count bytes of the file on fd; fewer only at its end.
  // Returns errno of a failed host read that came before any byte, else 0.
  int Read(int fd, unsigned char* buffer, std::size_t count, std::size_t& done);

  // The bytes taken from the host that no read has delivered yet.
  const unsigned char* Unread() const { return buffer_.get() + position_; }
  std::size_t UnreadLength() const { return length_ - position_; }
  void Consume(std::size_t count) { position_ += count; }

 private:
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t position_ = 0;
  std::size_t length_ = 0;
};

}  // namespace lopshear::posix
