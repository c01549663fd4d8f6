// A copy that takes an existing file's access: the access list (DACL) of
// the source becomes the copy's, so that those who could not read the
// source cannot read the copy either. Only the user who makes the copy may
// always write it, so that the next copy can replace it.
#pragma once

#include <windows.h>

#include <string>

namespace lopshear::windows {

// Gives the file at to_path the access list of the file open on from, every
// entry of it the copy's own: none is taken from the copy's folder, so that
// the copy is never more exposed than its source. from needs READ_CONTROL
// (reading access has it). The copy is reached by its path, which opens it
// for the change of its list alone, beside the run's handle that writes
// it. Where either volume keeps no access lists (FAT) there is nothing to
// copy. A list that does not let this process's user write the copy gets
// one entry first that does, for this user alone (the owner's write bit of
// a POSIX host). Returns Windows's error code, 0 when done.
DWORD CopyAccessList(HANDLE from, const std::wstring& to_path);

}  // namespace lopshear::windows
