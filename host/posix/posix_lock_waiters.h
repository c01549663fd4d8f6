// Whether another program waits for a lock on a file, as Linux tells by a
// read lease or in /proc/locks.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace lopshear::posix {

enum class LockWaiters {
  kNone,     // locks on the file are listed, and nobody waits for one
  kSome,     // a program is blocked waiting for a lock on the file
  kUnknown,  // the host cannot tell
};

// Reads a text in the form of /proc/locks: one lock a line, a waiter's line
// marked "->", the file as major:minor:inode (the device numbers in hex).
// A text that lists no lock at all on the file tells nothing (the caller
// holds one, so it is not this file's listing): kUnknown.
LockWaiters LockWaitersIn(std::string_view locks_text, dev_t device, ino_t inode);

// The same for the host's /proc/locks; kUnknown where there is none.
LockWaiters LockWaitersOn(dev_t device, ino_t inode);

// A program that waits for a write lock has the file open for writing. On
// Linux a read lease on the file open read-only on fd is granted only when
// nobody has it open for writing: kNone when it is (the lease is given back
// at once), kUnknown when it is refused or the host has no leases.
LockWaiters LockWaitersByLease(int fd);

}  // namespace lopshear::posix
