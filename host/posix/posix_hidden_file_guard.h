// The hidden files that PosixReplacement makes beside a file to replace it are
// removed when a signal that can be caught ends the process before they are
// in place, so that a killed run leaves no half-written file behind.
#pragma once

#include <string>

namespace lopshear::posix {

// Records a hidden file's host path. While at least one is recorded, the
// signals that end the process (hang-up, interrupt, termination, the timer
// and user signals, and the crash signals) unlink every recorded file of
// this process first and then take their course as before. False when the
// path cannot be recorded (too long, or the table is full): such a file is
// removed only by the next claim of its folder.
bool GuardHiddenFile(const std::string& host_path);

// Forgets a recorded path: the file was renamed into place or unlinked.
// The last one gone puts the signals' handlers back as they were.
void ReleaseHiddenFile(const std::string& host_path);

// The paths recorded now (for tests).
int GuardedHiddenFiles();

}  // namespace lopshear::posix
