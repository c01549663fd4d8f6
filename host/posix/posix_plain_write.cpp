/*
 * Writes a buffer until it is done or an error stops it, which goes unreported, and keeps a closed
 * pipe's SIGPIPE from ending the process.
 */
#include "host/posix/posix_plain_write.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace lopshear::posix {

void WriteIgnoringErrors(int fd, const char* bytes, std::size_t count) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  bool broken_pipe = false;
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written > 0) {
      // After 3 of 10 bytes, the next round writes the other 7.
      bytes += written;
      count -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      broken_pipe = written < 0 && errno == EPIPE;
      break;
    }
  }
  // Restoring the mask would deliver the SIGPIPE that came with EPIPE, so it is consumed first,
  // unless the caller had it blocked already.
  if (broken_pipe && !sigismember(&previous, SIGPIPE)) {
    const timespec no_wait{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace lopshear::posix
