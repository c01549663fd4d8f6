// Early writing of a file's data to its disk.
#pragma once

#include <sys/types.h>

namespace lopshear::posix {

// Asks the host to begin writing the file's changed data to its disk now,
// without waiting for it, so that a commit later finds most of it written
// and the program's own work overlaps the disk's. Nothing observable
// changes: a failure of that writing is reported by the commit, as it
// would be without this.
void StartWriteback(int fd);
// The same for length bytes from from.
void StartWriteback(int fd, off_t from, off_t length);

}  // namespace lopshear::posix
