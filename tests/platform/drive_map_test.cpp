/*
 * Builds drive maps from a starting directory, a setting of LETTER=FOLDER entries parted by
 * semicolons, and a folder for drive Z, then asks which drives exist, which one is current and
 * what its current directory is. The starting directory decides the current drive: the deepest
 * mapped folder that holds it wins, and there are fallbacks when none does. The constructor passes
 * over malformed entries in silence, while SettingError reports them. Where a test needs folders
 * on the host, it makes them before it builds the map.
 */
#include "host/posix/posix_drive_map.h"

#include <gtest/gtest.h>

#include "tests/sim/scratch_directory.h"

namespace lopshear::platform {

using namespace posix;
namespace {

// Drives are numbered from A = 0 to Z = 25, so -1 and 26 are the first numbers out of range on
// either side.
constexpr int kC = 2;
constexpr int kD = 3;
constexpr int kE = 4;
constexpr int kZ = 25;

TEST(PosixDriveMap, StartingDirectoryIsDriveCAtItsRoot) {
  sim::ScratchDirectory scratch;
  const posix::PosixDriveMap drives(scratch.path(), "", "");
  EXPECT_EQ(drives.CurrentDrive(), kC);
  EXPECT_EQ(drives.Root(kC), scratch.path());
  // An empty string means the root, and an empty optional means a directory that cannot be
  // reported. Comparing with an optional that holds "" keeps the two apart.
  EXPECT_EQ(drives.CurrentDirectory(kC), std::optional<std::string>(""));
  EXPECT_FALSE(drives.Exists(kD));
  EXPECT_FALSE(drives.Exists(kZ));
  EXPECT_FALSE(drives.Exists(-1));
  EXPECT_FALSE(drives.Exists(26));
}

TEST(PosixDriveMap, InterpreterFolderIsDriveZ) {
  sim::ScratchDirectory scratch;
  scratch.MakeDirectory("libexec");
  // The interpreter's folder takes Z even when the setting maps that letter to another folder.
  const posix::PosixDriveMap drives(scratch.path(), "Z=/elsewhere", scratch / "libexec");
  EXPECT_EQ(drives.Root(kZ), scratch / "libexec");
  EXPECT_EQ(drives.CurrentDrive(), kC);
}

TEST(PosixDriveMap, StartInsideAMappedDriveMakesItCurrent) {
  sim::ScratchDirectory scratch;
  scratch.MakeDirectory("bbs/pcb/Main");
  scratch.MakeDirectory("cd");
  // '/' binds tighter than '+', so scratch / "bbs/" is joined first and then appended to the
  // setting. The map takes a letter in lower case and drops the slash at the end of a folder. What
  // is left of the start below bbs, "pcb/Main", is reported as PCB\MAIN.
  const posix::PosixDriveMap drives(scratch / "bbs/pcb/Main", "c=" + scratch.path() + "/cd;D=" + scratch / "bbs/", "");
  EXPECT_EQ(drives.CurrentDrive(), kD);
  EXPECT_EQ(drives.Root(kD), scratch / "bbs");
  EXPECT_EQ(drives.CurrentDirectory(kD), "PCB\\MAIN");
  EXPECT_EQ(drives.Root(kC), scratch / "cd");
  EXPECT_EQ(drives.CurrentDirectory(kC), std::optional<std::string>(""));
}

TEST(PosixDriveMap, DeepestMappedDriveWins) {
  sim::ScratchDirectory scratch;
  scratch.MakeDirectory("bbs/pcb");
  // The start lies below both drives. E: is the deeper one, so the directory is PCB on E: and not
  // BBS\PCB on C:.
  const posix::PosixDriveMap drives(scratch / "bbs/pcb", "C=" + scratch.path() + ";E=" + scratch / "bbs", "");
  EXPECT_EQ(drives.CurrentDrive(), kE);
  EXPECT_EQ(drives.CurrentDirectory(kE), "PCB");
}

TEST(PosixDriveMap, CurrentDirectoryWithALongNameCannotBeReported) {
  sim::ScratchDirectory scratch;
  scratch.MakeDirectory("bbs/LongDirectoryName/pcb");
  scratch.MakeDirectory("bbs/pcb");
  // Every folder between the root and the start needs an 8.3 name. The last one, pcb, has one, but
  // LongDirectoryName has 17 characters, so there is no value at all.
  const posix::PosixDriveMap long_name(scratch / "bbs/LongDirectoryName/pcb", "D=" + scratch / "bbs", "");
  EXPECT_EQ(long_name.CurrentDrive(), kD);
  EXPECT_FALSE(long_name.CurrentDirectory(kD).has_value());
  const posix::PosixDriveMap short_name(scratch / "bbs/pcb", "D=" + scratch / "bbs", "");
  EXPECT_TRUE(short_name.CurrentDirectory(kD).has_value());
  EXPECT_EQ(short_name.CurrentDirectory(kD), "PCB");
}

TEST(PosixDriveMap, StartOutsideEveryDrive) {
  sim::ScratchDirectory scratch;
  scratch.MakeDirectory("elsewhere");
  scratch.MakeDirectory("cd");
  scratch.MakeDirectory("bbs");
  // Only mapped letters exist: the lowest is current, at its root.
  const posix::PosixDriveMap without_c(scratch / "elsewhere", "E=" + scratch / "cd;D=" + scratch / "bbs", "");
  EXPECT_FALSE(without_c.Exists(kC));
  EXPECT_EQ(without_c.CurrentDrive(), kD);
  EXPECT_EQ(without_c.CurrentDirectory(kD), std::optional<std::string>(""));
  EXPECT_TRUE(without_c.CurrentDirectory(kD).has_value());
  const posix::PosixDriveMap with_c(scratch / "elsewhere", "C=" + scratch / "cd;D=" + scratch / "bbs", "");
  EXPECT_EQ(with_c.CurrentDrive(), kC);
  EXPECT_EQ(with_c.Root(kC), scratch / "cd");
}

TEST(PosixDriveMap, MalformedEntriesAreIgnored) {
  sim::ScratchDirectory scratch;
  // Two empty entries, a digit, a double letter and an entry without a folder are all passed over.
  // F is left, with index 5, and it is current because it maps the starting directory.
  const posix::PosixDriveMap drives(scratch.path(), ";;1=/x;DD=/y;E=;F" + std::string("=") + scratch.path(), "");
  EXPECT_FALSE(drives.Exists(kD));
  EXPECT_FALSE(drives.Exists(kE));
  EXPECT_TRUE(drives.Exists(5));
  EXPECT_EQ(drives.CurrentDrive(), 5);
}

// A setting that names no drive or no folder clearly is refused as a
// whole, with what is wrong, instead of leaving drives out unnoticed.
TEST(DriveMap, SettingErrorsSayWhatIsWrong) {
  struct Case {
    const char* setting;
    const char* said;  // nullptr: the setting is good
  };
  // Empty entries, as a semicolon at either end leaves them, are accepted. Spaces are not trimmed,
  // so " C" is no letter, and letters are compared without regard to case, so C and c collide. One
  // bad entry is enough to refuse a setting whose other entries are good.
  const Case cases[] = {
      {"", nullptr},
      {"C=/srv/bbs", nullptr},
      {"C=/srv/bbs;d=/mnt/cd;", nullptr},
      {";C=/srv/bbs", nullptr},
      {"C:/srv/bbs", "'C:/srv/bbs' has ':' where '=' belongs; write C=/srv/bbs"},
      {" C=/srv/bbs", "' C' is no drive letter"},
      {"C", "'C' is no LETTER=FOLDER entry"},
      {"=/srv/bbs", "names no drive letter"},
      {"C=srv/bbs", "the folder 'srv/bbs' is not absolute"},
      {"C=", "'C=' names no folder"},
      {"CD=/srv/bbs", "'CD' is no drive letter"},
      {"1=/x", "'1' is no drive letter"},
      {"C=/srv/bbs;c=/srv/other", "drive C: is mapped twice"},
      {"C=/srv/bbs;D:/mnt/cd", "'D:/mnt/cd' has ':'"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> error = posix::PosixDriveMap::SettingError(c.setting);
    if (c.said == nullptr) {
      EXPECT_FALSE(error) << c.setting << ": " << error.value_or("");
      continue;
    }
    ASSERT_TRUE(error) << c.setting;
    // rfind from position 0 can only match at the very start, so this checks the prefix without
    // searching the rest of the message.
    EXPECT_EQ(error->rfind("LOPSHEAR_DRIVES: ", 0), 0u) << *error;
    EXPECT_NE(error->find(c.said), std::string::npos) << *error;
  }
}

}  // namespace
}  // namespace lopshear::platform
