// What the POSIX host's opening and naming of files have in common: DOS's
// read-only rule, DOS's sharing as host locks, and the refusals' words.
#pragma once

#include <sys/stat.h>

namespace lopshear::posix {

// A file without the owner's write permission is read-only to DOS, also
// for a user whom the host would let write it.
inline bool OwnerMayWrite(const struct stat& info) { return (info.st_mode & S_IWUSR) != 0; }

// DOS's compatibility sharing mode on the host: a file open for writing is
// write-locked and one open for reading read-locked, so that a board
// program that locks its log is refused while the log is rewritten, and the
// program is refused while the board writes. The locks belong to the
// process, as compatibility mode lets one program open a file many times.
// False when another program holds a lock that stands in the way.
bool LockForSharing(int fd, bool writing);

constexpr const char* kLinkReason =
    "a symbolic link: links are followed for reading only, never written, deleted or replaced";
constexpr const char* kReadOnlyReason = "read-only: its owner has no write permission";

}  // namespace lopshear::posix
