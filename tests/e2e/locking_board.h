// A board that appends to its log as DOS programs share files: it opens the
// log by name, locks it while it writes, and when the log is held it closes
// it and tries again. It runs in a child process of the test.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace lopshear::e2e {

class LockingBoard {
 public:
  LockingBoard(std::string path, std::vector<std::string> lines, int pause_microseconds = 2000)
      : path_(std::move(path)), lines_(std::move(lines)), pause_(pause_microseconds) {}

  // Forks the board; returns its pid. It ends when every line is appended.
  pid_t Start() const {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (const std::string& line : lines_) {
      while (!Append(line)) usleep(1000);
      usleep(static_cast<useconds_t>(pause_));
    }
    _exit(0);
  }

 private:
  bool Append(const std::string& line) const {
    // As the board would: the log is made when it is missing.
    const int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool locked = fcntl(fd, F_SETLK, &lock) == 0;
    const bool written =
        locked && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return written;
  }

  std::string path_;
  std::vector<std::string> lines_;
  int pause_;
};

}  // namespace lopshear::e2e
