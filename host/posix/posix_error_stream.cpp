/*
 * Decides whether standard error reaches the operator apart from the output, and writes a line
 * there only if it does.
 */
#include "host/posix/posix_error_stream.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "host/posix/posix_terminal_check.h"

namespace lopshear::posix {

namespace {

constexpr int kErrorFd = 2;

// Device and inode together identify a file, so one file opened twice, or shared through 2>&1, is
// recognised. A descriptor that fstat refuses counts as different.
bool SameFile(int fd, int other_fd) {
  struct stat first {};
  struct stat second {};
  if (fstat(fd, &first) != 0 || fstat(other_fd, &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

bool ErrorStreamIsSeparate(int error_fd, int output_fd) {
  struct stat status {};
  if (fstat(error_fd, &status) != 0) return false;  // closed
  return !IsControllingTerminal(error_fd) && !SameFile(error_fd, output_fd);
}

void WriteOperatorLine(int output_fd, std::string_view line) {
  if (!ErrorStreamIsSeparate(kErrorFd, output_fd)) return;
  std::string text(line);
  text.push_back('\n');
  std::size_t written = 0;
  // A write may take only part of the text; the loop goes on from there.
  while (written < text.size()) {
    const ssize_t done = ::write(kErrorFd, text.data() + written, text.size() - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    written += static_cast<std::size_t>(done);
  }
}

}  // namespace lopshear::posix
