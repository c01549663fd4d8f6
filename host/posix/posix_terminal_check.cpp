/*
 * A terminal counts only when its session is the caller's own; tcgetsid's -1 never matches.
 */
#include "host/posix/posix_terminal_check.h"

#include <termios.h>
#include <unistd.h>

namespace lopshear::posix {

bool IsControllingTerminal(int fd) {
  if (!isatty(fd)) return false;
  const pid_t session = tcgetsid(fd);
  return session != -1 && session == getsid(0);
}

}  // namespace lopshear::posix
