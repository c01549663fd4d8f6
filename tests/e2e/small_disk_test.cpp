// A full disk at each stage of a run on a real small file system: the log
// stays as it was, the backup is whole once it was made, no new log is left;
// with room made, the next run trims as it should. Mounting needs root;
// elsewhere the tests say so and are skipped (the simulated machine's fault
// sweep covers a full disk at every write).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/batch_run.h"
#include "tests/e2e/whole_log_fixture.h"

namespace lopshear::e2e {
namespace {

// A log whose lines end in CR alone; the trim writes them back with CR LF,
// so the new log outgrows the old one.
std::string LogOfBareCarriageReturns(std::size_t bytes) {
  std::string log = "01-02-93 (10:00) CALLER\r";
  while (log.size() < bytes) log += "a\r";
  return log;
}

std::string WithCrLf(const std::string& log) {
  std::string out;
  for (char c : log) out += c == '\r' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// A CR LF log of about the given size whose trim keeps about the share of
// it given in percent.
LogAndTrim LogOfAbout(std::size_t bytes, std::size_t kept_percent) {
  const std::size_t kept_entry = LogWithEntriesToDrop(0, 100).log.size() / 100;
  const std::size_t dropped_entry = LogWithEntriesToDrop(100, 0).log.size() / 100;
  const std::size_t kept_bytes = bytes * kept_percent / 100;
  return LogWithEntriesToDrop((bytes - kept_bytes) / dropped_entry, kept_bytes / kept_entry);
}

class SmallDisk : public ::testing::Test {
 protected:
  void Mount(const std::string& options) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem needs root";
    if (mount("tmpfs", scratch.path().c_str(), "tmpfs", 0, options.c_str()) != 0)
      GTEST_SKIP() << "this machine does not let the test mount a small filesystem";
    mounted = true;
  }
  // Room made: the same file system, larger.
  void Enlarge() {
    ASSERT_EQ(mount("tmpfs", scratch.path().c_str(), "tmpfs", MS_REMOUNT, "size=64m,nr_inodes=1000"), 0);
  }
  void TearDown() override {
    if (mounted) umount2(scratch.path().c_str(), MNT_DETACH);
  }
  std::size_t UsedPages() {
    struct statvfs disk {};
    EXPECT_EQ(statvfs(scratch.path().c_str(), &disk), 0);
    return disk.f_blocks - disk.f_bfree;
  }
  std::size_t Pages(std::size_t bytes) {
    struct statvfs disk {};
    EXPECT_EQ(statvfs(scratch.path().c_str(), &disk), 0);
    return (bytes + disk.f_frsize - 1) / disk.f_frsize;
  }
  ScratchDirectory scratch;
  bool mounted = false;
};

struct FullDiskCase {
  const char* name;
  std::string mount_options;
  std::string log;
  std::string trimmed;
  std::vector<int> statuses;  // what the run on the full disk may end with
  bool backup_made;           // the disk had room for the backup
};

std::vector<FullDiskCase> FullDiskCases() {
  const std::string bare = LogOfBareCarriageReturns(28000);
  const std::string large = LogOfBareCarriageReturns(2'400'000);
  const LogAndTrim backup_too_large = LogOfAbout(40000, 50);
  return {
      {"no room for the backup", "size=64k", backup_too_large.log, backup_too_large.trimmed, {90, 91}, false},
      {"no room for the new log's file", "size=1m,nr_inodes=3", bare, WithCrLf(bare), {61}, true},
      {"the new log outgrows the room", "size=64k", bare, WithCrLf(bare), {61}, true},
      {"the disk fills after large writes", "size=8m", large, WithCrLf(large), {61}, true},
  };
}

TEST_F(SmallDisk, FullAtEachStageThenTrimmedWithRoomMade) {
  for (const FullDiskCase& c : FullDiskCases()) {
    SCOPED_TRACE(c.name);
    if (mounted) {
      umount2(scratch.path().c_str(), MNT_DETACH);
      mounted = false;
    }
    Mount(c.mount_options);
    if (!mounted) return;
    scratch.Write("CALLER", c.log);
    const BatchResult full = RunInFolder(scratch.path(), {"C:\\CALLER"}, "01-01-93\n");
    EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), full.status), c.statuses.end())
        << full.status << ": " << full.out;
    ExpectFileIs(scratch, "CALLER", c.log, "the log as it was");
    ExpectNoHiddenFile(scratch);
    if (c.backup_made) {
      EXPECT_NE(full.out.find("Disk full in module LOPSHEAR"), std::string::npos) << full.out;
      ExpectFileIs(scratch, "CALLER.BAK", c.log, "the whole backup");
      // Only the log and its backup take room: nothing of the new log stays.
      EXPECT_EQ(UsedPages(), 2 * Pages(c.log.size()));
    } else {
      EXPECT_TRUE(StartsWith(c.log, scratch.Read("CALLER.BAK"))) << "the backup is no beginning of the log";
    }

    Enlarge();
    const BatchResult roomy = RunInFolder(scratch.path(), {"C:\\CALLER"}, "01-01-93\n");
    EXPECT_EQ(roomy.status, 0) << roomy.out;
    ExpectFileIs(scratch, "CALLER", c.trimmed, "the trim of the log");
    ExpectFileIs(scratch, "CALLER.BAK", c.log, "the log before the trim");
    ExpectNoHiddenFile(scratch);
  }
}

// The disk holds the log, its backup and the new log, which keeps a quarter
// of it: the run needs no more than that.
TEST_F(SmallDisk, RoomForTheLogTheBackupAndTheTrimIsEnough) {
  Mount("size=256k");
  const LogAndTrim log = LogOfAbout(106'600, 25);
  ASSERT_EQ(Pages(log.log.size()), Pages(106'600));
  ASSERT_LE(2 * Pages(log.log.size()) + Pages(log.trimmed.size()), Pages(256 * 1024));
  scratch.Write("CALLER", log.log);
  const BatchResult result = RunInFolder(scratch.path(), {"C:\\CALLER"}, "01-01-93\n");
  EXPECT_EQ(result.status, 0) << result.out;
  ExpectFileIs(scratch, "CALLER", log.trimmed, "the trim of the log");
  ExpectFileIs(scratch, "CALLER.BAK", log.log, "the whole backup");
  ExpectNoHiddenFile(scratch);
}

// The trim fits, but not what a board appended while the prompt waited,
// carried to the new log's end: the log keeps what the board wrote.
TEST_F(SmallDisk, FullWhileCarryingWhatTheBoardAppended) {
  Mount("size=64k");  // 16 pages
  const std::string log = LogKeptWhole(100);                 // 4 pages, all kept
  const std::string appended = Joined(BoardEntries("late", 420));  // 4 more
  ASSERT_EQ(Pages(log.size()), 4u);
  ASSERT_EQ(Pages(log.size() + appended.size()), 8u);
  scratch.Write("CALLER", log);
  BackgroundOptions options;
  options.folder = scratch.path();
  options.answer_at_once = false;
  BackgroundRun run(options);
  ASSERT_TRUE(run.WaitWhileRunning(
      [&] { return run.Output().find("Date to delete prior to") != std::string::npos; }))
      << run.Output();
  const int fd = open(scratch.File("CALLER").c_str(), O_WRONLY | O_APPEND);
  ASSERT_EQ(write(fd, appended.data(), appended.size()), static_cast<ssize_t>(appended.size()));
  close(fd);
  run.Answer("01-01-93\n");
  EXPECT_EQ(run.Wait(), 61) << run.Output();
  ExpectFileIs(scratch, "CALLER", log + appended, "the log and what the board appended");
  ExpectFileIs(scratch, "CALLER.BAK", log, "the whole backup");
  ExpectNoHiddenFile(scratch);

  Enlarge();
  const BatchResult roomy = RunInFolder(scratch.path(), {"C:\\CALLER"}, "01-01-93\n");
  EXPECT_EQ(roomy.status, 0) << roomy.out;
  ExpectFileIs(scratch, "CALLER", log + appended, "the trim, which keeps every entry");
  ExpectFileIs(scratch, "CALLER.BAK", log + appended, "the log before the trim");
}

TEST(ReadOnlyDirectory, NewLogThatCannotBeCreatedLeavesTheLog) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write into a read-only directory";
  ScratchDirectory scratch;
  scratch.MakeDirectory("MAIN");
  const std::string log = "01-02-93 (10:00) CALLER\r\n";
  scratch.Write("MAIN/CALLER", log);
  scratch.Write("MAIN/CALLER.BAK", "");
  chmod(scratch.File("MAIN").c_str(), 0555);
  const BatchResult result = RunInFolder(scratch.path(), {"C:\\MAIN\\CALLER"}, "01-01-93\n");
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(scratch.Read("MAIN/CALLER"), log);
  ExpectNoHiddenFile(scratch.File("MAIN"));
}

}  // namespace
}  // namespace lopshear::e2e
