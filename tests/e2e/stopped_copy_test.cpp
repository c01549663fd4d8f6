// A backup copy that is killed or fails at its first, a middle or its last
// write leaves the earlier CALLER.BAK byte for byte (or none, where there
// was none), the log as it was, and nothing that the next run does not
// clear; the next run then trims. strace stops the interpreter's copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/batch_run.h"
#include "tests/e2e/whole_log_fixture.h"

namespace lopshear::e2e {
namespace {

// The kernel copies the backup in pieces of 8 MiB: a log of two pieces and
// a part is copied by three calls that move data, and one more that finds
// its end.
constexpr int kFirstWrite = 1;
constexpr int kMiddleWrite = 2;
constexpr int kLastWrite = 3;
constexpr std::size_t kLogBytes = 17 * 1024 * 1024;

// The log the board has now: some entries of 1992, which the trim at
// 01-01-93 drops, and enough of 1993 for three pieces; and the backup that
// the run before made of the log as it then was, 1991's entries in front.
struct BoardFiles {
  LogAndTrim log;
  std::string old_backup;
};

const BoardFiles& Files() {
  static const BoardFiles files = [] {
    BoardFiles made;
    made.log = LogWithEntriesToDrop(50, kLogBytes / 150);
    std::string earlier;
    for (int i = 0; i < 200; ++i) earlier += "11-30-91 (08:00) A CALLER THE LAST TRIM DROPPED " + std::to_string(i) + "\r\n";
    made.old_backup = earlier + made.log.log;
    return made;
  }();
  return files;
}

struct Stop {
  const char* name;
  const char* how;     // strace's inject action
  int write;           // which data-moving call of the copy
  const char* reason;  // what the reason line says of it
};

// The run, with the copy's chosen call stopped; the trace goes to a file of
// its own, so that the test sees that the stop was made.
BatchResult RunWithStoppedCopy(const ScratchDirectory& folder, const ScratchDirectory& trace, const Stop& stop) {
  BatchOptions options;
  options.program = "/usr/bin/strace";
  options.arguments = {"-f", "-qq", "-o", trace.File("trace"), "-e", "trace=copy_file_range",
                       "-e", std::string("inject=copy_file_range:") + stop.how + ":when=" + std::to_string(stop.write),
                       ProgramPath(), "--before", "01-01-93", "C:\\CALLER"};
  options.directory = folder.path();
  options.unset = {"COMSPEC", "LOPSHEAR_DRIVES"};
  // The leak checker of a sanitized build cannot run under a tracer.
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
  return RunBatch(options);
}

bool StraceCanStop() {
  return std::system("strace -f -qq -o /dev/null -e inject=getpid:error=EIO true >/dev/null 2>&1") == 0;
}

TEST(StoppedCopy, TheEarlierBackupStaysWholeAndTheNextRunTrims) {
  if (!StraceCanStop()) GTEST_SKIP() << "strace cannot stop a system call here";
  const char* const kKilled = "the command interpreter ended by signal 9 (Killed)";
  const char* const kIoError = "an I/O error stopped the copy (a write fault); check the disk and run again";
  const char* const kFullDisk = "the disk filled while the copy wrote the backup of ";
  const std::vector<Stop> stops = {
      {"killed at its first write", "signal=KILL", kFirstWrite, kKilled},
      {"killed at a middle write", "signal=KILL", kMiddleWrite, kKilled},
      {"killed at its last write", "signal=KILL", kLastWrite, kKilled},
      {"an I/O error at its first write", "error=EIO", kFirstWrite, kIoError},
      {"an I/O error at a middle write", "error=EIO", kMiddleWrite, kIoError},
      {"a full disk at its last write", "error=ENOSPC", kLastWrite, kFullDisk},
  };
  const BoardFiles& files = Files();
  ASSERT_GT(files.log.log.size(), 2u * 8 * 1024 * 1024);
  const std::string appended = BoardEntries("after the last trim", 1).front();
  for (const bool earlier_backup : {true, false}) {
    for (const Stop& stop : stops) {
      SCOPED_TRACE(std::string(stop.name) + (earlier_backup ? ", an earlier backup there" : ", no backup before"));
      ScratchDirectory folder;
      ScratchDirectory trace;
      folder.Write("CALLER", files.log.log + appended);
      if (earlier_backup) folder.Write("CALLER.BAK", files.old_backup);

      const BatchResult stopped = RunWithStoppedCopy(folder, trace, stop);
      const std::string traced = trace.Read("trace");
      ASSERT_TRUE(traced.find("(INJECTED") != std::string::npos ||
                  traced.find("killed by SIGKILL") != std::string::npos)
          << "the copy made no such call: " << traced << stopped.out << stopped.err;
      // No usable backup: the run ends before the log is touched, 90 where
      // no backup is there, 91 where the earlier one is not this log.
      EXPECT_EQ(stopped.status, earlier_backup ? 91 : 90) << stopped.out << stopped.err;
      EXPECT_NE(stopped.err.find(stop.reason), std::string::npos) << stopped.err;
      ExpectFileIs(folder, "CALLER", files.log.log + appended, "the log as it was");
      if (earlier_backup) {
        ExpectFileIs(folder, "CALLER.BAK", files.old_backup, "the earlier backup byte for byte");
      } else {
        EXPECT_FALSE(folder.Exists("CALLER.BAK"));
      }
      // A copy that failed removed its own file; a killed one left it for
      // the next run.
      if (std::string(stop.how).starts_with("error")) ExpectNoHiddenFile(folder);

      const BatchResult next = RunInFolder(folder.path(), {"--before", "01-01-93", "C:\\CALLER"}, "");
      EXPECT_EQ(next.status, 0) << next.out << next.err;
      ExpectFileIs(folder, "CALLER", files.log.trimmed + appended, "the trim");
      ExpectFileIs(folder, "CALLER.BAK", files.log.log + appended, "the log before the trim");
      ExpectNoHiddenFile(folder);
    }
  }
}

}  // namespace
}  // namespace lopshear::e2e
