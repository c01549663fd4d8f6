/*
 * Serves reads from a buffer refilled only once it is empty, which keeps the bytes in file order.
 */
#include "host/posix/posix_read_ahead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/posix/posix_file_calls.h"

namespace lopshear::posix {

// done is not reset here; filling starts at buffer + done.
int ReadAhead::Read(int fd, unsigned char* buffer, std::size_t count, std::size_t& done) {
  while (done < count) {
    if (position_ == length_) {
      // With 100 bytes unread, a request for 70000 takes those first, then asks for 69900
      // directly.
      const bool direct = count - done >= kBytes;
      const ssize_t n = direct ? ReadRetrying(fd, buffer + done, count - done)
                               : ReadRetrying(fd, buffer_.get(), kBytes);
      // After some bytes, the error is dropped and the short count returned as success.
      if (n < 0) return done > 0 ? 0 : errno;
      if (n == 0) break;
      if (direct) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      position_ = 0;
      length_ = static_cast<std::size_t>(n);
    }
    const std::size_t take = std::min(length_ - position_, count - done);
    std::memcpy(buffer + done, buffer_.get() + position_, take);
    position_ += take;
    done += take;
  }
  return 0;
}

}  // namespace lopshear::posix
