// A run ended by SIGTERM, SIGHUP or SIGINT at any stage leaves the log's
// name holding the old log or the complete new one, a whole backup once the
// copy has ended, and no new log of its own in the folder. strace slows the
// stage that the signal is sent in.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "tests/e2e/whole_log_fixture.h"

namespace lopshear::e2e {
namespace {

// What the log's name may hold after the run.
enum class LogAfter { kOld, kOldOrNew, kNew };

struct Stage {
  const char* name;
  const char* slowed_calls;
  int delay_us;
  bool answer_at_once;
  // Whether the run is at the stage, seen from outside (old_log: the
  // inode of the log before the run).
  std::function<bool(BackgroundRun&, const ScratchDirectory&, ino_t old_log)> reached;
  LogAfter log_after;
  bool copy_ended;
};

ino_t Inode(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::vector<Stage> Stages() {
  return {
      {"during the copy", "copy_file_range", 300000, true,
       [](BackgroundRun& run, const ScratchDirectory&, ino_t) {
         return run.Trace().find("copy_file_range(") != std::string::npos;
       },
       LogAfter::kOld, false},
      {"at the prompt", "", 0, false,
       [](BackgroundRun& run, const ScratchDirectory&, ino_t) {
         return run.Output().find("Date to delete prior to") != std::string::npos;
       },
       LogAfter::kOld, true},
      {"during the check and the trim (one pass)", "read,pread64", 5000, true,
       [](BackgroundRun&, const ScratchDirectory& folder, ino_t) { return NewLogBegun(folder); },
       LogAfter::kOld, true},
      {"entering the rename", "rename,renameat,renameat2", 300000, true,
       [](BackgroundRun& run, const ScratchDirectory&, ino_t) {
         // The log's rename, not the copy's over CALLER.BAK.
         return run.Trace().find("/CALLER\"") != std::string::npos;
       },
       LogAfter::kOldOrNew, true},
      {"after the rename", "fsync,fdatasync", 200000, true,
       [](BackgroundRun&, const ScratchDirectory& folder, ino_t old_log) {
         const ino_t now = Inode(folder.File("CALLER"));
         return now != 0 && now != old_log;
       },
       LogAfter::kNew, true},
  };
}

struct EndingSignal {
  const char* name;
  int number;
};

TEST(EndingSignals, AtEveryStageTheLogIsOldOrCompleteNew) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot slow the run here";
  const LogAndTrim log = LogWithEntriesToDrop(2000, 20000);  // about 2 MB
  for (const EndingSignal signal : {EndingSignal{"SIGTERM", SIGTERM}, EndingSignal{"SIGHUP", SIGHUP},
                                    EndingSignal{"SIGINT", SIGINT}}) {
    for (const Stage& stage : Stages()) {
      SCOPED_TRACE(std::string(signal.name) + " " + stage.name);
      ScratchDirectory folder;
      folder.Write("CALLER", log.log);
      BackgroundOptions options;
      options.folder = folder.path();
      options.slowed_calls = stage.slowed_calls;
      options.delay_us = stage.delay_us;
      options.answer_at_once = stage.answer_at_once;
      const ino_t old_log = Inode(folder.File("CALLER"));
      BackgroundRun run(options);
      ASSERT_TRUE(run.WaitWhileRunning([&] { return stage.reached(run, folder, old_log); }))
          << "the run ended (" << run.Wait() << ") before the stage: " << run.Output();
      run.Signal(signal.number);
      const int status = run.Wait();
      std::printf("%s %s: exit status %d\n", signal.name, stage.name, status);
      ExpectNoHiddenFile(folder);
      const std::string now = folder.Read("CALLER");
      if (status == 0) {
        // The program let the run go on (as it may while its interpreter
        // copies): then it ends as a run without a signal.
        ExpectFileIs(folder, "CALLER", log.trimmed, "the new log");
        ExpectFileIs(folder, "CALLER.BAK", log.log, "the whole backup");
        continue;
      }
      if (stage.log_after == LogAfter::kOld) ExpectFileIs(folder, "CALLER", log.log, "the old log");
      if (stage.log_after == LogAfter::kNew) ExpectFileIs(folder, "CALLER", log.trimmed, "the new log");
      if (stage.log_after == LogAfter::kOldOrNew) {
        EXPECT_TRUE(now == log.log || now == log.trimmed) << now.size() << " bytes: a part of a log";
      }
      const std::string backup = folder.Read("CALLER.BAK");
      if (stage.copy_ended) {
        ExpectFileIs(folder, "CALLER.BAK", log.log, "the whole backup");
      } else {
        EXPECT_TRUE(StartsWith(log.log, backup)) << "the backup is no beginning of the log";
      }
    }
  }
}

}  // namespace
}  // namespace lopshear::e2e
