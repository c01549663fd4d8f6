// The log's name always holds a log: a busy board that locks and retries
// loses no entry whenever it writes, a kill at any moment leaves the old log
// or the complete new one and a whole backup, and the interpreter dies with
// the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/batch_run.h"
#include "tests/e2e/locking_board.h"
#include "tests/e2e/whole_log_fixture.h"

namespace lopshear::e2e {
namespace {

// The run with its replacement of the log and its commits slowed down, so
// that the board meets every stage of it.
BackgroundOptions SlowedRun(const ScratchDirectory& scratch, bool slowed) {
  BackgroundOptions options;
  options.folder = scratch.path();
  if (slowed) options.slowed_calls = "rename,renameat,renameat2,fsync,unlink,unlinkat";
  return options;
}

TEST(BusyBoard, EveryNumberedEntryEndsUpInTheLog) {
  const bool slowed = StraceWorks();
  if (!slowed) std::printf("strace cannot slow the run here: the board meets it unslowed\n");
  const std::string log = LogKeptWhole(20000);  // about 2 MB
  // The board starts at different moments: with the run, during the copy,
  // around the replacement, while the new log is written.
  std::string statuses;
  int replaced = 0;
  const std::vector<int> start_delays_ms = {0, 5, 20, 40, 60, 100, 150, 250};
  for (int start_delay_ms : start_delays_ms) {
    SCOPED_TRACE("board starts after " + std::to_string(start_delay_ms) + " ms");
    ScratchDirectory scratch;
    scratch.Write("CALLER", log);
    const std::vector<std::string> lines = BoardEntries(std::to_string(start_delay_ms), 40);
    const std::string appended = Joined(lines);
    BackgroundRun run(SlowedRun(scratch, slowed));
    std::this_thread::sleep_for(std::chrono::milliseconds(start_delay_ms));
    const pid_t board = LockingBoard(scratch.File("CALLER"), lines, 500).Start();
    const int status = run.Wait();
    int board_status = 0;
    waitpid(board, &board_status, 0);
    // The run replaced the log (0), or kept it whole when the board held it
    // during the whole copy (90, no backup) or at the moment the run opened
    // it for the byte check (75, its lock refused). Either way
    // nothing is lost, and the trim keeps every byte of this log.
    EXPECT_TRUE(status == 0 || status == 90 || status == 75) << status << ": " << run.Output();
    if (status == 0) ++replaced;
    ExpectFileIs(scratch, "CALLER", log + appended, "the log and every entry");
    ExpectNoHiddenFile(scratch);
    // The backup is the log as the copy found it: entries written before the
    // copy are in it.
    if (status != 90) {
      const std::string backup = scratch.Read("CALLER.BAK");
      EXPECT_TRUE(StartsWith(log + appended, backup) && backup.size() >= log.size())
          << status << ": backup " << backup.size() << " of " << log.size();
    }
    statuses += std::to_string(status) + " ";
  }
  std::printf("runs ended with %s\n", statuses.c_str());
  EXPECT_GT(2 * replaced, static_cast<int>(start_delays_ms.size())) << "most runs replace the log";
}

// A kill at a moment drawn at random from the length of a slowed run; the
// next run removes what the killed one left and trims as it should.
TEST(Killed, AKillAtAnyMomentLeavesALogAndAWholeBackup) {
  const LogAndTrim log = LogWithEntriesToDrop(2000, 20000);  // about 2 MB
  BackgroundOptions options;
  if (StraceWorks()) {
    options.slowed_calls = "read,pread64,copy_file_range,fsync,fdatasync,rename,renameat,renameat2";
    options.delay_us = 3000;
  }
  // One whole run, to learn how long a run takes here (nothing is asserted
  // on its length).
  const auto begun = std::chrono::steady_clock::now();
  {
    ScratchDirectory scratch;
    scratch.Write("CALLER", log.log);
    options.folder = scratch.path();
    BackgroundRun run(options);
    ASSERT_EQ(run.Wait(), 0) << run.Output();
    ExpectFileIs(scratch, "CALLER", log.trimmed, "the trim");
  }
  const auto run_us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - begun).count();
  std::mt19937 random(1993);
  std::uniform_int_distribution<long> moment(0, run_us);
  int old_logs = 0;
  int hidden_left = 0;
  for (int kill_number = 0; kill_number < 16; ++kill_number) {
    const long delay_us = moment(random);
    SCOPED_TRACE("killed after " + std::to_string(delay_us) + " us");
    ScratchDirectory scratch;
    scratch.Write("CALLER", log.log);
    options.folder = scratch.path();
    BackgroundRun run(options);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    run.Signal(SIGKILL);
    run.Wait();
    const std::string now = scratch.Read("CALLER");
    ASSERT_TRUE(now == log.log || now == log.trimmed) << now.size() << " bytes: a part of a log";
    if (now == log.log) ++old_logs;
    if (!HiddenFiles(scratch.path()).empty()) ++hidden_left;
    if (now == log.trimmed) ExpectFileIs(scratch, "CALLER.BAK", log.log, "the whole backup");
    // The next run claims the folder: what the killed run left goes.
    const BatchResult next = RunInFolder(scratch.path(), {"C:\\CALLER"}, "01-01-93\n");
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    ExpectFileIs(scratch, "CALLER", log.trimmed, "the trim");
    ExpectFileIs(scratch, "CALLER.BAK", now, "the log before the next run");
    ExpectNoHiddenFile(scratch);
  }
  std::printf("16 kills in a run of %ld us: %d left the old log, %d a new log beside it\n", run_us,
              old_logs, hidden_left);
}

struct Leftover {
  const char* name;
  bool held_by_a_live_run;  // write-locked by a process that still runs
  bool another_users = false;  // not made by a run: another user's file
};

// A new log that a killed run left beside the log goes with the next run's
// claim of the folder; one that a live run holds write-locked stays, and so
// does another user's file of such a name.
TEST(Leftovers, TheNextRunRemovesThemUnlessALiveRunHoldsThem) {
  const LogAndTrim log = LogWithEntriesToDrop(3, 5);
  for (const Leftover leftover : {Leftover{"left by a killed run", false},
                                  Leftover{"held by a live run", true},
                                  Leftover{"another user's", false, true}}) {
    SCOPED_TRACE(leftover.name);
    if (leftover.another_users && geteuid() != 0) continue;  // only root gives files away
    const bool kept = leftover.held_by_a_live_run || leftover.another_users;
    ScratchDirectory scratch;
    scratch.Write("CALLER", log.log);
    scratch.Write(".lopshear-Ab12Cd", "part of a new log\r\n");
    if (leftover.another_users) {
      ASSERT_EQ(chown(scratch.File(".lopshear-Ab12Cd").c_str(), 23471, 23471), 0);
    }
    const int fd = open(scratch.File(".lopshear-Ab12Cd").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (leftover.held_by_a_live_run) {
      ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
    }
    const BatchResult result = RunInFolder(scratch.path(), {"C:\\CALLER"}, "01-01-93\n");
    close(fd);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    ExpectFileIs(scratch, "CALLER", log.trimmed, "the trim");
    EXPECT_EQ(scratch.Exists(".lopshear-Ab12Cd"), kept);
    if (kept) {
      EXPECT_EQ(scratch.Read(".lopshear-Ab12Cd"), "part of a new log\r\n");
    }
    EXPECT_EQ(HiddenFiles(scratch.path()).size(), kept ? 1u : 0u);
  }
}

TEST(Killed, TheInterpreterDiesWithTheProgram) {
  ScratchDirectory scratch;
  scratch.Write("CALLER", "01-02-93 (10:00) CALLER\r\n");
  const std::string pid_file = scratch.File("interpreter.pid");
  scratch.Write("SLOW.COM", "#!/bin/sh\necho $$ > '" + pid_file + "'\nexec sleep 60\n");
  chmod(scratch.File("SLOW.COM").c_str(), 0755);
  BackgroundOptions options;
  options.folder = scratch.path();
  options.environment = {"COMSPEC=C:\\SLOW.COM"};
  BackgroundRun run(options);
  pid_t interpreter = 0;
  for (int i = 0; i < 500 && interpreter == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream(pid_file) >> interpreter;
  }
  ASSERT_GT(interpreter, 0);
  run.Signal(SIGKILL);
  run.Wait();
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    gone = kill(interpreter, 0) != 0;
  }
  EXPECT_TRUE(gone) << "the interpreter outlived the program";
  if (!gone) kill(interpreter, SIGKILL);
}

}  // namespace
}  // namespace lopshear::e2e
