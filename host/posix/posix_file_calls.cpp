/*
 * Supplies the real system calls behind the replaceable ones, and the loops that repeat a read or
 * write after EINTR.
 */
#include "host/posix/posix_file_calls.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace lopshear::posix {

PosixFileCalls PosixFileCalls::System() {
  PosixFileCalls calls;
  calls.write = [](int fd, const void* buffer, std::size_t count) { return ::write(fd, buffer, count); };
  calls.sync = [](int fd) { return ::fsync(fd); };
  calls.close = [](int fd) { return ::close(fd); };
  calls.space = [](int fd) -> std::optional<std::uint64_t> {
    struct statvfs info {};
    if (fstatvfs(fd, &info) != 0) return std::nullopt;
    // f_bavail leaves out blocks reserved for privileged users. The cast comes first so that the
    // product is made in 64 bits.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  };
  return calls;
}

// A short count is returned as it is; the caller must write the rest.
ssize_t WriteRetrying(const PosixFileCalls::WriteCall& call, int fd, const void* buffer,
                      std::size_t count) {
  ssize_t n;
  do {
    n = call(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t ReadRetrying(int fd, void* buffer, std::size_t count) {
  ssize_t n;
  do {
    n = read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace lopshear::posix
