// A board goes on appending to its log while a run waits at its prompt,
// while it checks the backup, and while it already has the old log open and
// waits for its lock when the run ends: the run succeeds and every entry is
// in the new log, after the trim.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/locking_board.h"
#include "tests/e2e/whole_log_fixture.h"

namespace lopshear::e2e {
namespace {

int ExitStatus(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void AppendWithoutLock(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

class AppendingBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write("CALLER", log.log);
    options.folder = folder.path();
  }
  void ExpectEveryEntryAfterTheTrim(BackgroundRun& run, const std::string& appended) {
    EXPECT_EQ(run.Wait(), 0) << run.Output();
    ExpectFileIs(folder, "CALLER", log.trimmed + appended, "the trim and every entry");
    ExpectNoHiddenFile(folder);
  }
  const LogAndTrim log = LogWithEntriesToDrop(2000, 20000);  // about 2 MB
  ScratchDirectory folder;
  BackgroundOptions options;
};

TEST_F(AppendingBoard, WhileThePromptWaits) {
  options.answer_at_once = false;
  BackgroundRun run(options);
  ASSERT_TRUE(run.WaitWhileRunning(
      [&] { return run.Output().find("Date to delete prior to") != std::string::npos; }))
      << run.Output();
  const std::vector<std::string> lines = BoardEntries("prompt", 5);
  EXPECT_EQ(ExitStatus(LockingBoard(folder.File("CALLER"), lines, 0).Start()), 0);
  run.Answer("01-01-93\n");
  ExpectEveryEntryAfterTheTrim(run, Joined(lines));
  ExpectFileIs(folder, "CALLER.BAK", log.log, "the log as the copy found it");
}

TEST_F(AppendingBoard, DuringTheCheck) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot slow the run here";
  options.slowed_calls = "read,pread64";
  options.delay_us = 5000;
  BackgroundRun run(options);
  // Answered, reading the backup, the new log not yet begun.
  ASSERT_TRUE(run.WaitWhileRunning([&] {
    return run.Output().find("? 01-01-93") != std::string::npos &&
           HoldsOpen(run.ProgramPid(), folder.File("CALLER.BAK")) && HiddenFiles(folder.path()).empty();
  })) << run.Output();
  const std::string appended = Joined(BoardEntries("check", 3));
  AppendWithoutLock(folder.File("CALLER"), appended);
  ExpectEveryEntryAfterTheTrim(run, appended);
  ExpectFileIs(folder, "CALLER.BAK", log.log, "the log as the copy found it");
}

// A board that opened the old log during the trim: the run's read lock
// refuses its write lock, so it waits for it (F_SETLKW) and appends to the
// old file once the run lets it in. Its exit status tells what it met.
pid_t StartWaitingBoard(const std::string& path, const std::string& line) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0) _exit(2);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_SETLK, &lock) == 0) _exit(3);  // the run held no lock on the log
  if (fcntl(fd, F_SETLKW, &lock) != 0) _exit(4);
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(5);
  lock.l_type = F_UNLCK;
  fcntl(fd, F_SETLK, &lock);
  close(fd);
  _exit(0);
}

TEST_F(AppendingBoard, WaitingOnABlockingLockWhenTheRunEnds) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot slow the run here";
  options.slowed_calls = "read,pread64";
  options.delay_us = 5000;
  BackgroundRun run(options);
  ASSERT_TRUE(run.WaitWhileRunning([&] { return NewLogBegun(folder); })) << run.Output();
  const std::string line = BoardEntries("waiting", 1).front();
  const pid_t board = StartWaitingBoard(folder.File("CALLER"), line);
  ExpectEveryEntryAfterTheTrim(run, line);
  EXPECT_EQ(ExitStatus(board), 0) << "3: the log was not locked; 4, 5: the board's lock or write failed";
}

}  // namespace
}  // namespace lopshear::e2e
