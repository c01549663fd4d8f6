#include "host/posix/posix_file_rules.h"

#include <fcntl.h>

#include <cerrno>

namespace lopshear::posix {

bool LockForSharing(int fd, bool writing) {
  struct flock lock {};
  lock.l_type = writing ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (fcntl(fd, F_SETLK, &lock) == 0) return true;
  // File systems without locks share as they can.
  return errno != EAGAIN && errno != EACCES;
}

}  // namespace lopshear::posix
