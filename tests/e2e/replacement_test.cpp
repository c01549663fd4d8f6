// The log's name always holds a log: a busy board that locks and retries
// loses no entry whenever it writes, a kill at any moment leaves a log and
// a whole backup, and the interpreter dies with the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/caller_log_fixture.h"
#include "tests/e2e/locking_board.h"
#include "tests/e2e/pty_session.h"

namespace lopshear::e2e {
namespace {

bool StartsWith(const std::string& whole, const std::string& part) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

// The program started without a terminal, answering the prompt from a file,
// its output thrown away; it runs on while the test goes on.
class BackgroundRun {
 public:
  BackgroundRun(const ScratchDirectory& scratch, std::vector<std::string> command,
                std::vector<std::string> environment = {}) {
    const std::string answer = scratch.File("answer.txt");
    std::ofstream(answer) << "01-01-93\n";
    pid_ = fork();
    if (pid_ != 0) return;
    setsid();
    const int in = open(answer.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (chdir(scratch.path().c_str()) != 0) _exit(126);
    unsetenv("COMSPEC");
    unsetenv("LOPSHEAR_DRIVES");
    for (const std::string& entry : environment) putenv(strdup(entry.c_str()));
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status, 128 + the signal when a signal ended the run.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
};

bool StraceWorks() {
  return std::system("strace -f -qq -o /dev/null -e inject=rename:delay_enter=1 true >/dev/null 2>&1") == 0;
}

// The run with its replacement of the log and its commits slowed down, so
// that the board meets every stage of it.
std::vector<std::string> SlowedRun(bool slowed) {
  std::vector<std::string> command;
  if (slowed) {
    command = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e",
               "inject=rename,renameat,renameat2,fsync,unlink,unlinkat:delay_enter=20000"};
  }
  command.push_back(ProgramPath());
  command.push_back("C:\\CALLER");
  return command;
}

TEST(BusyBoard, EveryNumberedEntryEndsUpInTheLog) {
  const bool slowed = StraceWorks();
  if (!slowed) std::printf("strace cannot slow the run here: the board meets it unslowed\n");
  const std::string log = LogKeptWhole(20000);  // about 2 MB
  // The board starts at different moments: with the run, during the copy,
  // around the replacement, while the new log is written.
  std::string statuses;
  for (int start_delay_ms : {0, 5, 20, 40, 60, 100, 150, 250}) {
    SCOPED_TRACE("board starts after " + std::to_string(start_delay_ms) + " ms");
    ScratchDirectory scratch;
    scratch.Write("CALLER", log);
    std::vector<std::string> lines;
    std::string appended;
    for (int i = 0; i < 40; ++i) {
      lines.push_back("12-31-93 (23:59) BOARD ENTRY " + std::to_string(start_delay_ms) + "-" +
                      std::to_string(i) + "\r\n");
      appended += lines.back();
    }
    // The leak checker of a sanitized build cannot run under a tracer.
    BackgroundRun run(scratch, SlowedRun(slowed), {"ASAN_OPTIONS=detect_leaks=0"});
    std::this_thread::sleep_for(std::chrono::milliseconds(start_delay_ms));
    const pid_t board = LockingBoard(scratch.File("CALLER"), lines, 500).Start();
    const int status = run.Wait();
    int board_status = 0;
    waitpid(board, &board_status, 0);
    // The run replaced the log (0), or kept it whole: the board held it
    // during the copy (90, no backup), at the check (75), or wrote between
    // the two (91). Either way nothing is lost. (Whole logs are compared
    // with EXPECT_TRUE: a diff of megabytes takes minutes.)
    EXPECT_TRUE(status == 0 || status == 75 || status == 90 || status == 91) << status;
    const std::string now = scratch.Read("CALLER");
    EXPECT_TRUE(now == log + appended) << now.size() << " bytes, not " << (log + appended).size();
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
}

TEST(Killed, AKillAtAnyMomentLeavesALogAndAWholeBackup) {
  const std::string log = LogKeptWhole(60000);  // about 6 MB
  for (int delay_us : {0, 500, 1000, 2000, 4000, 8000, 12000, 16000, 24000, 32000, 48000, 64000,
                       96000, 128000, 192000, 256000, 384000}) {
    SCOPED_TRACE("killed after " + std::to_string(delay_us) + " us");
    ScratchDirectory scratch;
    scratch.Write("CALLER", log);
    BackgroundRun run(scratch, {ProgramPath(), "C:\\CALLER"});
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    kill(run.pid(), SIGKILL);
    run.Wait();
    ASSERT_TRUE(scratch.Exists("CALLER"));
    const std::string now = scratch.Read("CALLER");
    if (now != log) {
      // The old log has given way: the backup is whole, and the new log
      // holds a beginning of the trim (which keeps every byte here).
      EXPECT_TRUE(scratch.Read("CALLER.BAK") == log);
      EXPECT_TRUE(StartsWith(log, now));
    }
  }
}

TEST(Killed, TheInterpreterDiesWithTheProgram) {
  ScratchDirectory scratch;
  scratch.Write("CALLER", "01-02-93 (10:00) CALLER\r\n");
  const std::string pid_file = scratch.File("interpreter.pid");
  scratch.Write("SLOW.COM", "#!/bin/sh\necho $$ > '" + pid_file + "'\nexec sleep 60\n");
  chmod(scratch.File("SLOW.COM").c_str(), 0755);
  BackgroundRun run(scratch, {ProgramPath(), "C:\\CALLER"}, {"COMSPEC=C:\\SLOW.COM"});
  pid_t interpreter = 0;
  for (int i = 0; i < 500 && interpreter == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream(pid_file) >> interpreter;
  }
  ASSERT_GT(interpreter, 0);
  kill(run.pid(), SIGKILL);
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
