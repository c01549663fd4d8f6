#include "host/posix/posix_writeback.h"

#include <fcntl.h>

namespace lopshear::posix {

// Offset 0 and length 0: the whole file.
void StartWriteback(int fd) { StartWriteback(fd, 0, 0); }

void StartWriteback(int fd, off_t from, off_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  // Pages already being written are left alone.
  sync_file_range(fd, from, length, SYNC_FILE_RANGE_WRITE);
#else
  static_cast<void>(fd);
  static_cast<void>(from);
  static_cast<void>(length);
#endif
}

}  // namespace lopshear::posix
