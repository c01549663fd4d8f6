// What the POSIX host's opening and naming of files have in common: DOS's
// sharing as host locks, and the refusals' words.
#pragma once

#include "platform/dos_access.h"

namespace lopshear::posix {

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

// The reason given for one of DOS's refusals.
const char* RefusalReason(platform::Refusal refusal);

}  // namespace lopshear::posix
