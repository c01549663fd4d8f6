#include "host/posix/posix_terminal_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace lopshear::posix {
namespace {

int OpenDevTty() { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

bool HasControllingTerminal() {
  const int fd = OpenDevTty();
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The first of descriptors 0 to 2 on a terminal, open for reading and
// writing, as a login or a terminal window hands its line to the shell;
// -1 when none is.
int StandardStreamTerminal() {
  for (int fd = 0; fd <= 2; ++fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR && isatty(fd)) return fd;
  }
  return -1;
}

bool SameTerminal(int fd, int other_fd) {
  struct stat first {};
  struct stat second {};
  if (fstat(fd, &first) != 0 || fstat(other_fd, &second) != 0) return false;
  return S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

}  // namespace

bool IsControllingTerminal(int fd) {
  if (!isatty(fd)) return false;
  const pid_t session = tcgetsid(fd);
  if (session != -1 && session == getsid(0)) return true;
  if (HasControllingTerminal()) return false;
  const int stream = StandardStreamTerminal();
  return stream >= 0 && SameTerminal(fd, stream);
}

// Without a controlling terminal /dev/tty cannot be opened, while the
// standard streams may still be the terminal the operator types at; the
// run takes that one, or it would read the answer from the terminal's own
// line editing (which shows what is typed) and show it a second time.
int OpenConsoleTerminal() {
  const int tty = OpenDevTty();
  if (tty >= 0) return tty;
  const int stream = StandardStreamTerminal();
  return stream < 0 ? -1 : fcntl(stream, F_DUPFD_CLOEXEC, 3);
}

}  // namespace lopshear::posix
