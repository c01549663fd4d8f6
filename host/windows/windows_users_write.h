// The user who makes a copy may always write it, as the owner's write bit
// does on a POSIX host: the next run copies over the backup, and a list
// taken from a log that denies its operator write access would stop it.
#pragma once

#include <windows.h>

#include <vector>

namespace lopshear::windows {

// Whether the list lets the user this process runs as write a file of
// theirs, as Windows's own access check decides it (the user's groups
// count, and so do entries that deny). A list that cannot be checked does
// not.
bool LetsTheUserWrite(PACL list);

// Makes the list one that lets this user write: as it is when it does,
// else a copy in storage with one entry put first that allows this user to
// write (FILE_GENERIC_WRITE, what an open for writing asks). First, so that
// an entry denying write to a group the user belongs to does not take it
// away again; it names this user alone, so no one else gains anything. The
// list's own entries follow unchanged. False when it cannot be made.
bool MakeWritableByTheUser(PACL& list, std::vector<BYTE>& storage);

}  // namespace lopshear::windows
