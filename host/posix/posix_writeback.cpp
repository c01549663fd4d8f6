#include "host/posix/posix_writeback.h"

#include <fcntl.h>

namespace lopshear::posix {

void StartWriteback(int fd) {
#ifdef SYNC_FILE_RANGE_WRITE
  // Offset 0 and length 0: the whole file; pages already being written are
  // left alone.
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  static_cast<void>(fd);
#endif
}

}  // namespace lopshear::posix
