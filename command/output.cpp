/*
 * Text is gathered in memory and written in one go at the end, to standard output or to a file
 * opened beforehand. Redirect fixes the target, Deliver writes and closes it, and the destructor
 * closes a redirected file that Deliver has not reached or could not write.
 */
#include "command/output.h"

namespace lopshear::command {

namespace {

// Moves to the end of an existing file, for >>.
bool SkipToEnd(platform::Files& files, platform::Handle handle) {
  char buffer[4096];
  std::size_t done = 0;
  do {
    if (files.Read(handle, buffer, sizeof buffer, done) != 0) return false;
  } while (done > 0);
  return true;
}

}  // namespace

Output::~Output() {
  if (!redirected_) return;
  try {
    files_.Close(handle_);
  } catch (...) {
    // Leaving anyway; the failure was reported where it mattered.
  }
}

bool Output::Redirect(const std::string& target, bool append) {
  platform::Handle handle = 0;
  // Appending to a file that cannot be opened falls through to Create, so >> also makes a new
  // file.
  const bool opened = append && files_.Open(target, platform::OpenAccess::kReadWrite, handle) == 0;
  if (opened && !SkipToEnd(files_, handle)) {
    files_.Close(handle);
    return false;
  }
  if (!opened && files_.Create(target, 0, handle) != 0) return false;
  redirected_ = true;
  handle_ = handle;
  return true;
}

bool Output::Deliver() {
  std::size_t written = 0;
  while (written < text_.size()) {
    std::size_t done = 0;
    const platform::Handle target = redirected_ ? handle_ : platform::kStdout;
    if (files_.Write(target, text_.data() + written, text_.size() - written, done) != 0) return false;
    // A write may report success and still take nothing; without this test the loop would never
    // end.
    if (done == 0) return false;
    written += done;
  }
  if (!redirected_) return true;
  // Cleared before Close, so that the destructor does not close the same handle again, even when
  // Close fails.
  redirected_ = false;
  return files_.Close(handle_) == 0;
}

}  // namespace lopshear::command
