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

TEST(DriveMap, CurrentDirectoryWithALongNameCannotBeReported) {
  sim::ScratchDirectory scratch;
  scratch.MakeDirectory("bbs/LongDirectoryName/pcb");
  scratch.MakeDirectory("bbs/pcb");
  const DriveMap long_name(scratch / "bbs/LongDirectoryName/pcb", "D=" + scratch / "bbs", "");
  EXPECT_EQ(long_name.CurrentDrive(), kD);
  EXPECT_FALSE(long_name.CurrentDirectoryKnown(kD));
  const DriveMap short_name(scratch / "bbs/pcb", "D=" + scratch / "bbs", "");
  EXPECT_TRUE(short_name.CurrentDirectoryKnown(kD));
  EXPECT_EQ(short_name.CurrentDirectory(kD), "PCB");
}

TEST(DriveMap, StartOutsideEveryDrive) {
  sim::ScratchDirectory scratch;
  scratch.MakeDirectory("elsewhere");
  scratch.MakeDirectory("cd");
  scratch.MakeDirectory("bbs");
  // Only mapped letters exist: the lowest is current, at its root.
  const DriveMap without_c(scratch / "elsewhere", "E=" + scratch / "cd;D=" + scratch / "bbs", "");
  EXPECT_FALSE(without_c.Exists(kC));
  EXPECT_EQ(without_c.CurrentDrive(), kD);
  EXPECT_EQ(without_c.CurrentDirectory(kD), "");
  EXPECT_TRUE(without_c.CurrentDirectoryKnown(kD));
  const DriveMap with_c(scratch / "elsewhere", "C=" + scratch / "cd;D=" + scratch / "bbs", "");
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
