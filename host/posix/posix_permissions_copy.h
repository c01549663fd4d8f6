// A new file that takes an existing file's place gets that file's
// permissions, so that the programs that could read or write the old one
// still can.
#pragma once

#include <sys/stat.h>

#include <string>

namespace lopshear::posix {

// Gives the file open on to_fd the owner and group of the file at
// from_path (described by from) as far as this user may set them (both as
// root, else the group where the user belongs to it), then its permission
// bits, then its ACL and extended attributes where the file system has
// them. What the host refuses is left as it is. The old file is read by its
// path, never opened: closing a second descriptor of it would drop this
// process's locks on it.
void CopyPermissions(const std::string& from_path, const struct stat& from, int to_fd);

}  // namespace lopshear::posix
