// PosixFiles' ForgetReadBytes: the pages of a file that the run has read
// and will not read again are handed to the cache dropper, so that they
// are gone before the file's last close would have to give them up.
#include <unistd.h>

#include "host/posix/posix_files.h"

namespace lopshear::posix {

void PosixFiles::ForgetReadBytes(Handle handle) {
  if (platform::IsStandardHandle(handle)) return;
  const OpenFile* file = table_.Find(handle);
  if (file == nullptr || file->device) return;
  // While a read is made in the background the descriptor's position is
  // the reading thread's: the program has read up to the reads finished.
  const off_t position =
      ReadsInBackground(*file) ? file->read_position : lseek(file->fd, 0, SEEK_CUR);
  if (position <= 0) return;
  // What the read-ahead holds has not been read by the program yet.
  const off_t unread = file->read_ahead ? static_cast<off_t>(file->read_ahead->UnreadLength()) : 0;
  cache_dropper_.Before(file->fd, position - unread);
}

}  // namespace lopshear::posix
