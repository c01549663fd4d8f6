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

// Why the owner of the file described by from would lose a right if a file
// that this process makes took its place, or kKept when it would not. This
// process gives the new file that owner only as root or as the owner
// itself; otherwise the owner keeps its rights only through the file's
// group: it must belong to the group, this process must be able to give
// the new file the group, and the group bits must hold the owner bits.
enum class OwnerLoss { kKept, kGroupHasLess, kOwnerNotInGroup, kGroupNotGiven };
OwnerLoss OwnerLossOf(const struct stat& from);

}  // namespace lopshear::posix
