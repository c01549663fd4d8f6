/*
 * Writes lines to descriptor 2, each with its line feed, either at once or, when held, together
 * and in the order they came.
 */
#include "host/posix/posix_error_stream.h"

#include <fcntl.h>

#include "host/posix/posix_plain_write.h"

namespace lopshear::posix {

namespace {

constexpr int kErrorFd = 2;

// Taken before main, before the program opens any file of its own.
const bool error_fd_open_at_start = fcntl(kErrorFd, F_GETFD) != -1;

void WriteToErrorStream(const std::string& text) {
  if (error_fd_open_at_start) WriteIgnoringErrors(kErrorFd, text.data(), text.size());
}

}  // namespace

void ErrorStream::Write(std::string_view line) { WriteToErrorStream(std::string(line) + '\n'); }

void ErrorStream::Hold(std::string_view line) { held_.emplace_back(line); }

void ErrorStream::WriteHeld(bool at_row_start) {
  if (held_.empty()) return;
  // Held lines a and b, off a row start, go out as "\na\nb\n".
  std::string text = at_row_start ? "" : "\n";
  for (const std::string& line : held_) text += line + '\n';
  // Emptied so that a second call writes nothing.
  held_.clear();
  WriteToErrorStream(text);
}

}  // namespace lopshear::posix
