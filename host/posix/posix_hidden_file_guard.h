// The hidden files that PosixReplacement makes beside a file to replace it are
// removed when a signal that can be caught ends the process before they are
// in place, so that a killed run leaves no half-written file behind.
#pragma once

#include <stdlib.h>

#include <string>

namespace lopshear::posix {

// The call that makes a file from a template: mkostemp, or a stand-in in tests.
using MakeFileCall = int (*)(char* path_template, int flags);

// Makes a hidden file by make from path_template (its XXXXXX replaced, the
// descriptor opened with flags and O_CLOEXEC) and records its host path.
// While at least one is recorded, the signals that end the process
// (hang-up, interrupt, termination, the timer and user signals, and the
// crash signals) unlink every recorded file of this process first and then
// take their course as before. Those signals are held from before the file
// exists until it is recorded, so that none can end the process in between
// and leave the file. Returns the descriptor, or -1 with errno set and
// nothing recorded. A path that cannot be recorded (too long, or the table
// is full) gives a file that only the next claim of its folder removes.
int MakeGuardedHiddenFile(std::string& path_template, int flags, MakeFileCall make = mkostemp);

// Forgets a recorded path: the file was renamed into place or unlinked.
// The last one gone puts the signals' handlers back as they were.
void ReleaseHiddenFile(const std::string& host_path);

// The paths recorded now (for tests).
int GuardedHiddenFiles();

}  // namespace lopshear::posix
