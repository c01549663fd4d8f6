#include "platform/drive_map.h"

#include <gtest/gtest.h>

#include "tests/sim/scratch_directory.h"

namespace lopshear::platform {
namespace {

constexpr int kC = 2;
constexpr int kD = 3;
constexpr int kE = 4;
constexpr int kZ = 25;

TEST(DriveMap, StartingDirectoryIsDriveCAtItsRoot) {
  sim::ScratchDirectory scratch;
  const DriveMap drives(scratch.path(), "", "");
  EXPECT_EQ(drives.CurrentDrive(), kC);
  EXPECT_EQ(drives.Root(kC), scratch.path());
  EXPECT_EQ(drives.CurrentDirectory(kC), "");
  EXPECT_FALSE(drives.Exists(kD));
  EXPECT_FALSE(drives.Exists(kZ));
  EXPECT_FALSE(drives.Exists(-1));
  EXPECT_FALSE(drives.Exists(26));
}

TEST(DriveMap, InterpreterFolderIsDriveZ) {
  sim::ScratchDirectory scratch;
  scratch.MakeDirectory("libexec");
  const DriveMap drives(scratch.path(), "Z=/elsewhere", scratch / "libexec");
  EXPECT_EQ(drives.Root(kZ), scratch / "libexec");
  EXPECT_EQ(drives.CurrentDrive(), kC);
}

TEST(DriveMap, StartInsideAMappedDriveMakesItCurrent) {
  sim::ScratchDirectory scratch;
  scratch.MakeDirectory("bbs/pcb/Main");
  scratch.MakeDirectory("cd");
  const DriveMap drives(scratch / "bbs/pcb/Main", "c=" + scratch.path() + "/cd;D=" + scratch / "bbs/", "");
  EXPECT_EQ(drives.CurrentDrive(), kD);
  EXPECT_EQ(drives.Root(kD), scratch / "bbs");
  EXPECT_EQ(drives.CurrentDirectory(kD), "PCB\\MAIN");
  EXPECT_EQ(drives.Root(kC), scratch / "cd");
  EXPECT_EQ(drives.CurrentDirectory(kC), "");
}

TEST(DriveMap, DeepestMappedDriveWins) {
  sim::ScratchDirectory scratch;
  scratch.MakeDirectory("bbs/pcb");
  const DriveMap drives(scratch / "bbs/pcb", "C=" + scratch.path() + ";E=" + scratch / "bbs", "");
  EXPECT_EQ(drives.CurrentDrive(), kE);
  EXPECT_EQ(drives.CurrentDirectory(kE), "PCB");
}

TEST(DriveMap, CurrentDirectoryWithALongNameFallsBackToTheRoot) {
  sim::ScratchDirectory scratch;
  scratch.MakeDirectory("bbs/LongDirectoryName/pcb");
  const DriveMap drives(scratch / "bbs/LongDirectoryName/pcb", "D=" + scratch / "bbs", "");
  EXPECT_EQ(drives.CurrentDrive(), kD);
  EXPECT_EQ(drives.CurrentDirectory(kD), "");
}

TEST(DriveMap, StartOutsideEveryDrive) {
  sim::ScratchDirectory scratch;
  scratch.MakeDirectory("elsewhere");
  scratch.MakeDirectory("cd");
  // C: not mapped: it is the starting directory.
  const DriveMap without_c(scratch / "elsewhere", "D=" + scratch / "cd", "");
  EXPECT_EQ(without_c.CurrentDrive(), kC);
  EXPECT_EQ(without_c.Root(kC), scratch / "elsewhere");
  // C: mapped elsewhere: it stays current, at its root.
  const DriveMap with_c(scratch / "elsewhere", "C=" + scratch / "cd", "");
  EXPECT_EQ(with_c.CurrentDrive(), kC);
  EXPECT_EQ(with_c.Root(kC), scratch / "cd");
}

TEST(DriveMap, MalformedEntriesAreIgnored) {
  sim::ScratchDirectory scratch;
  const DriveMap drives(scratch.path(), ";;1=/x;DD=/y;E=;F" + std::string("=") + scratch.path(), "");
  EXPECT_FALSE(drives.Exists(kD));
  EXPECT_FALSE(drives.Exists(kE));
  EXPECT_TRUE(drives.Exists(5));
  EXPECT_EQ(drives.CurrentDrive(), 5);
}

}  // namespace
}  // namespace lopshear::platform
