// The disk fills while the new log is written: the report, the blocks
// before it on disk, the backup whole. Needs a small filesystem, which only
// root can mount; elsewhere the test says so and is skipped (the simulated
// machine's fault sweep covers a full disk at every write).
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "tests/e2e/batch_run.h"
#include "tests/e2e/pty_session.h"

namespace lopshear::e2e {
namespace {

// A log whose lines end in CR alone as the trim writes it back: CR LF.
std::string WithCrLf(const std::string& log) {
  std::string out;
  for (char c : log) out += c == '\r' ? std::string("\r\n") : std::string(1, c);
  return out;
}

class SmallDisk : public ::testing::Test {
 protected:
  void SetUp() override { Mount("size=64k"); }
  void Mount(const char* size) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem needs root";
    if (mount("tmpfs", scratch.path().c_str(), "tmpfs", 0, size) != 0)
      GTEST_SKIP() << "this machine does not let the test mount a small filesystem";
    mounted = true;
  }
  void TearDown() override {
    if (mounted) umount2(scratch.path().c_str(), MNT_DETACH);
  }
  ScratchDirectory scratch;
  bool mounted = false;
};

TEST_F(SmallDisk, FullDiskWhileTheNewLogIsWritten) {
  // Lines ended by CR alone are written back with CR LF, so the new log
  // outgrows its backup and meets the end of the disk.
  std::string log = "01-02-93 (10:00) CALLER\r";
  while (log.size() < 28000) log += "a\r";
  scratch.Write("CALLER", log);
  const BatchResult result = RunInFolder(scratch.path(), {"C:\\CALLER"}, "01-01-93\n");
  EXPECT_EQ(result.status, 61) << result.out;
  EXPECT_NE(result.out.find("Processing Caller Log File...\r\n\r\nDisk full in module LOPSHEAR"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
  const std::string written = scratch.Read("CALLER");
  EXPECT_GT(written.size(), 0u);
  const std::string expected = WithCrLf(log);
  EXPECT_EQ(expected.compare(0, written.size(), written), 0);
}

// A disk with room for some megabytes: the new log is written in large
// writes while the room is ample and block by block as it runs out, and the
// full disk is met in the loop, with the disk filled as far as it goes.
class LargerSmallDisk : public SmallDisk {
 protected:
  void SetUp() override { Mount("size=8m"); }
};

TEST_F(LargerSmallDisk, FullDiskMetInTheLoopAfterLargeWrites) {
  std::string log = "01-02-93 (10:00) CALLER\r";
  while (log.size() < 2'400'000) log += "a\r";
  scratch.Write("CALLER", log);
  const BatchResult result = RunInFolder(scratch.path(), {"C:\\CALLER"}, "01-01-93\n");
  EXPECT_EQ(result.status, 61) << result.out;
  EXPECT_NE(result.out.find("Processing Caller Log File...\r\n\r\nDisk full in module LOPSHEAR"),
            std::string::npos)
      << result.out;
  EXPECT_TRUE(scratch.Read("CALLER.BAK") == log);
  const std::string written = scratch.Read("CALLER");
  const std::string expected = WithCrLf(log);
  EXPECT_GT(written.size(), 1'000'000u);
  EXPECT_EQ(expected.compare(0, written.size(), written), 0);
  // The new log took every page that the backup and the old log, held open
  // until the run ends, left free.
  struct statvfs disk {};
  ASSERT_EQ(statvfs(scratch.path().c_str(), &disk), 0);
  const auto pages = [&disk](std::size_t bytes) { return (bytes + disk.f_frsize - 1) / disk.f_frsize; };
  EXPECT_EQ(pages(written.size()) + 2 * pages(log.size()), disk.f_blocks);
}

TEST(ReadOnlyDirectory, NewLogThatCannotBeCreatedLeavesTheBackup) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write into a read-only directory";
  ScratchDirectory scratch;
  scratch.MakeDirectory("MAIN");
  const std::string log = "01-02-93 (10:00) CALLER\r\n";
  scratch.Write("MAIN/CALLER", log);
  scratch.Write("MAIN/CALLER.BAK", "");
  chmod(scratch.File("MAIN").c_str(), 0555);
  BatchOptions options;
  options.arguments = {"C:\\MAIN\\CALLER"};
  options.directory = scratch.path();
  options.input = "01-01-93\n";
  options.unset = {"COMSPEC", "LOPSHEAR_DRIVES"};
  const BatchResult result = RunBatch(options);
  EXPECT_NE(result.status, 0);
  EXPECT_TRUE(scratch.Read("MAIN/CALLER") == log || scratch.Read("MAIN/CALLER.BAK") == log);
}

}  // namespace
}  // namespace lopshear::e2e
