// Boards that append to the log in child processes of the test. The
// locking board appends as DOS programs share files: it opens the log by
// name, locks it while it writes, and when the log is held it closes it and
// tries again. The unlocked board appends as POSIX programs do.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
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

namespace lopshear::e2e {

// A board that shares the log without any lock: for each record it opens
// the log by name with O_APPEND, writes the record in one write and closes
// it, then waits for its pace. It goes on until Stop() and tells how many
// records it wrote; record i is RecordOf(tag, i).
class UnlockedBoard {
 public:
  UnlockedBoard(std::string path, std::string tag, int pause_milliseconds)
      : path_(std::move(path)), tag_(std::move(tag)), pause_(pause_milliseconds) {}
  ~UnlockedBoard() {
    if (pid_ > 0) Stop();
  }
  UnlockedBoard(const UnlockedBoard&) = delete;
  UnlockedBoard& operator=(const UnlockedBoard&) = delete;

  // A 64-byte record as a board writes it: 62 characters padded with
  // blanks, CR LF; dated so that a trim at 01-01-93 keeps it.
  static std::string RecordOf(const std::string& tag, int number) {
    std::string text = "12-31-93 (23:59) UNLOCKED " + tag + " RECORD " + std::to_string(number);
    text.resize(62, ' ');
    return text + "\r\n";
  }

  void Start() {
    int stop[2];
    int count[2];
    if (pipe2(stop, O_CLOEXEC) != 0 || pipe2(count, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Other boards' stop pipes must not be held open here.
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != stop[0] && fd != count[1]) close(fd);
      const int written = AppendUntilStopped(stop[0]);
      static_cast<void>(!write(count[1], &written, sizeof written));
      _exit(0);
    }
    close(stop[0]);
    close(count[1]);
    stop_ = stop[1];
    count_ = count[0];
  }

  // Stops the board after the record it is writing; the records written,
  // -1 when it failed to open or write the log.
  int Stop() {
    close(stop_);
    int written = -1;
    if (read(count_, &written, sizeof written) != static_cast<ssize_t>(sizeof written)) written = -1;
    close(count_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return written;
  }

 private:
  // The stop pipe's end of file is the signal; its wait is the pace.
  int AppendUntilStopped(int stop) const {
    int number = 0;
    for (;;) {
      const std::string record = RecordOf(tag_, number);
      const int fd = open(path_.c_str(), O_WRONLY | O_APPEND);
      if (fd < 0) return -1;
      const bool whole = write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
      close(fd);
      if (!whole) return -1;
      ++number;
      pollfd wait_for_stop{stop, POLLIN, 0};
      if (poll(&wait_for_stop, 1, pause_) != 0) return number;
    }
  }

  std::string path_;
  std::string tag_;
  int pause_;
  pid_t pid_ = -1;
  int stop_ = -1;
  int count_ = -1;
};

}  // namespace lopshear::e2e
