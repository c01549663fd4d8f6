// Other programs at work in the log's folder while a slowed run trims: one
// that puts another file at the log's name (its file is kept), a board that
// appends without locking (its entries follow at the new log's end), and a
// second run on the same folder (refused before it copies).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/batch_run.h"
#include "tests/e2e/whole_log_fixture.h"

namespace lopshear::e2e {
namespace {

// A run whose trim is slowed down, so that others meet it.
BackgroundOptions SlowedTrim(const ScratchDirectory& folder) {
  BackgroundOptions options;
  options.folder = folder.path();
  options.slowed_calls = "read,pread64";
  options.delay_us = 5000;
  return options;
}

// A file's inode and the time of its last change, as text to compare.
std::string LastChange(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return "none";
  return std::to_string(info.st_ino) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

// A board that opens the log by name for every entry and appends it with
// O_APPEND, without any lock.
pid_t StartUnlockedBoard(const std::string& path, const std::vector<std::string>& lines) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const std::string& line : lines) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
    close(fd);
    usleep(3000);
  }
  _exit(0);
}

// The entries that are not in the log, by number (each is unique).
std::string MissingEntries(const std::string& now, const std::vector<std::string>& lines) {
  std::string missing;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (now.find(lines[i]) == std::string::npos) missing += std::to_string(i) + " ";
  return missing;
}

class Rivals : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StraceWorks()) GTEST_SKIP() << "strace cannot slow the run here";
    folder.Write("CALLER", log.log);
  }
  const LogAndTrim log = LogWithEntriesToDrop(2000, 20000);  // about 2 MB
  ScratchDirectory folder;
};

TEST_F(Rivals, AnotherFileRenamedOverTheLogIsKept) {
  BackgroundRun run(SlowedTrim(folder));
  ASSERT_TRUE(run.WaitWhileRunning([&] { return NewLogBegun(folder); })) << run.Output();
  const std::string rival = "01-05-93 (08:00) ANOTHER PROGRAM'S LOG\r\n";
  folder.Write("RIVAL.TMP", rival);
  ASSERT_EQ(rename(folder.File("RIVAL.TMP").c_str(), folder.File("CALLER").c_str()), 0);
  EXPECT_EQ(run.Wait(), 95) << run.Output();
  EXPECT_NE(run.Output().find("Log replaced meanwhile, new log dropped in module LOPSHEAR"), std::string::npos)
      << run.Output();
  EXPECT_EQ(folder.Read("CALLER"), rival);
  ExpectFileIs(folder, "CALLER.BAK", log.log, "the whole backup");
  ExpectNoHiddenFile(folder);
}

struct Slowing {
  const char* name;
  const char* calls;
  int delay_us;
};

TEST_F(Rivals, EntriesAppendedWithoutALockFollowAtTheNewLogsEnd) {
  for (const Slowing slowing : {Slowing{"during the trim", "read,pread64", 5000},
                                Slowing{"around the rename", "rename,renameat,renameat2", 300000}}) {
    SCOPED_TRACE(slowing.name);
    ScratchDirectory here;
    here.Write("CALLER", log.log);
    BackgroundOptions options = SlowedTrim(here);
    options.slowed_calls = slowing.calls;
    options.delay_us = slowing.delay_us;
    BackgroundRun run(options);
    ASSERT_TRUE(run.WaitWhileRunning([&] { return NewLogBegun(here); })) << run.Output();
    const std::vector<std::string> lines = BoardEntries("unlocked", 150);
    const pid_t board = StartUnlockedBoard(here.File("CALLER"), lines);
    EXPECT_EQ(run.Wait(), 0) << run.Output();
    int board_status = 0;
    waitpid(board, &board_status, 0);
    EXPECT_TRUE(WIFEXITED(board_status) && WEXITSTATUS(board_status) == 0);
    // The trim, then every entry once: none lost, none written over.
    const std::string now = here.Read("CALLER");
    EXPECT_TRUE(StartsWith(now, log.trimmed)) << "the new log does not begin with the trim";
    EXPECT_EQ(now.size(), log.trimmed.size() + Joined(lines).size());
    EXPECT_EQ(MissingEntries(now, lines), "") << "entries lost or written over";
    ExpectFileIs(here, "CALLER.BAK", log.log, "the whole backup");
    ExpectNoHiddenFile(here);
  }
}

struct Overlap {
  const char* name;
  bool first_at_prompt;  // the first run waits at its prompt; else it trims
};

TEST_F(Rivals, ASecondRunOnTheFolderIsRefusedBeforeItCopies) {
  for (const Overlap overlap : {Overlap{"the first run at its prompt", true},
                                Overlap{"the first run trimming", false}}) {
    SCOPED_TRACE(overlap.name);
    ScratchDirectory here;
    here.Write("CALLER", log.log);
    BackgroundOptions options = SlowedTrim(here);
    options.answer_at_once = !overlap.first_at_prompt;
    BackgroundRun first(options);
    ASSERT_TRUE(first.WaitWhileRunning([&] {
      return overlap.first_at_prompt ? first.Output().find("Date to delete") != std::string::npos
                                     : NewLogBegun(here);
    })) << first.Output();
    const std::string backup_before = LastChange(here.File("CALLER.BAK"));
    const BatchResult second = RunInFolder(here.path(), {"C:\\CALLER"}, "01-01-93\n");
    EXPECT_EQ(LastChange(here.File("CALLER.BAK")), backup_before) << "the second run copied";
    EXPECT_EQ(second.status, 94) << second.out;
    EXPECT_NE(second.out.find("Another run on this folder, log kept in module LOPSHEAR"), std::string::npos)
        << second.out;
    EXPECT_TRUE(second.err.starts_with("lopshear: Another run on this folder, log kept (error 94)"))
        << second.err;
    first.Answer("01-01-93\n");
    EXPECT_EQ(first.Wait(), 0) << first.Output();
    ExpectFileIs(here, "CALLER", log.trimmed, "the trim, made once");
    ExpectFileIs(here, "CALLER.BAK", log.log, "the whole backup");
    ExpectNoHiddenFile(here);
  }
}

}  // namespace
}  // namespace lopshear::e2e
