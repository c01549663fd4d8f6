// A board goes on appending to its log while a run waits at its prompt,
// while it checks the backup, while it already has the old log open and
// waits for its lock when the run ends, and without any lock while the run
// commits: the run succeeds and every entry is in the new log, after the
// trim, in the order the board wrote them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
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
  // Answered, and the backup open for the byte check, which the trim's
  // pass reads (the reads slowed). Before the new log is begun there is
  // only a moment, which a loaded machine's look can miss.
  ASSERT_TRUE(run.WaitWhileRunning([&] {
    return run.Output().find("? 01-01-93") != std::string::npos &&
           HoldsOpen(run.ProgramPid(), folder.File("CALLER.BAK"));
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

// The numbers of the unlocked board's records in the order the text holds
// them, for a failure's message.
std::string RecordOrder(const std::string& text, const std::string& tag) {
  const std::string mark = "UNLOCKED " + tag + " RECORD ";
  std::string order;
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
    order += text.substr(at + mark.size(), text.find(' ', at + mark.size()) - at - mark.size()) + " ";
  return order;
}

// One run on its own folder with its own board, which appends a record
// every 50 ms from before the copy until after the run has ended, while
// every commit of the run (the copy's, the backup's, the new log's, the
// folder's) takes 0.3 s: the board writes to the old log while the run
// commits, and to the new one once it has the name.
class UnlockedBoardRun {
 public:
  explicit UnlockedBoardRun(const LogAndTrim& log, int number)
      : tag_(std::to_string(number)), board_(folder_.File("CALLER"), tag_, 50) {
    folder_.Write("CALLER", log.log);
    board_.Start();
    BackgroundOptions options;
    options.folder = folder_.path();
    options.slowed_calls = "fsync,fdatasync";
    options.delay_us = 300000;
    run_ = std::make_unique<BackgroundRun>(options);
  }

  void ExpectEveryRecordOnceInOrder(const LogAndTrim& log) {
    const int status = run_->Wait();
    usleep(200000);  // a few records more, into the new log
    const int written = board_.Stop();
    EXPECT_EQ(status, 0) << run_->Output();
    ASSERT_GT(written, 10) << "the board did not append while the run went on";
    std::string expected = log.trimmed;
    for (int i = 0; i < written; ++i) expected += UnlockedBoard::RecordOf(tag_, i);
    const std::string now = folder_.Read("CALLER");
    EXPECT_TRUE(now == expected) << written << " records written, the log holds them as "
                                 << RecordOrder(now, tag_);
    ExpectNoHiddenFile(folder_);
  }

 private:
  ScratchDirectory folder_;
  std::string tag_;
  UnlockedBoard board_;
  std::unique_ptr<BackgroundRun> run_;
};

TEST(UnlockedBoard, EveryRecordOnceAndInOrderWhileTheCommitsAreSlow) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot slow the run here";
  constexpr int kRuns = 20;
  constexpr int kAtOnce = 4;
  const LogAndTrim log = LogWithEntriesToDrop(200, 2000);
  for (int first = 0; first < kRuns; first += kAtOnce) {
    std::vector<std::unique_ptr<UnlockedBoardRun>> runs;
    for (int number = first; number < first + kAtOnce; ++number)
      runs.push_back(std::make_unique<UnlockedBoardRun>(log, number));
    for (auto& run : runs) run->ExpectEveryRecordOnceInOrder(log);
  }
}

}  // namespace
}  // namespace lopshear::e2e
