/*
 * Checks how the directory is cut from a log's path and how the backup's path is put together from
 * it. SplitLogPath gives what stands before the last backslash, and BackupPath adds a backslash
 * and CALLER.BAK to that.
 */
#include "backup/log_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/backup_path.h"
#include "tests/backup/backup_fixture.h"

namespace lopshear::backup {
namespace {

TEST(SplitLogPathTest, EverythingBeforeTheLastBackslash) {
  struct Case {
    std::string log_path;
    std::string directory;
  };
  // Only a backslash divides: in C:\PCB/MAIN/CALLER the last one follows the colon, so the
  // directory is just C:.
  const std::vector<Case> cases = {
      {"C:\\PCB\\MAIN\\CALLER", "C:\\PCB\\MAIN"},
      {"C:\\PCB/MAIN/CALLER", "C:"},
      {"\\CALLER", ""},
      {"C:\\PCB\\", "C:\\PCB"},
      {"C:\\PCB\\\\CALLER", "C:\\PCB\\"},
      {"C:\\PCB\\CALL*", "C:\\PCB"},
      {"C:\\PCB\\CALLER  ", "C:\\PCB"},
  };
  for (const Case& c : cases) {
    sim::BackupMachine sim;
    std::string directory;
    EXPECT_FALSE(sim.EndCode([&] { directory = SplitLogPath(sim.termination, c.log_path); }))
        << c.log_path;
    EXPECT_EQ(directory, c.directory) << c.log_path;
  }
}

TEST(SplitLogPathTest, NoBackslashIsAnIllegalFunctionCall) {
  for (const std::string log_path : {"C:CALLER", "C:/PCB/CALLER", "CALLER", "X"}) {
    sim::BackupMachine sim;
    EXPECT_EQ(sim.EndCode([&] { SplitLogPath(sim.termination, log_path); }), 5) << log_path;
    EXPECT_NE(sim.Output().find("Illegal function call"), std::string::npos);
  }
}

TEST(BackupPathTest, DirectoryThenCallerBak) {
  EXPECT_EQ(BackupPath("C:\\PCB\\MAIN"), "C:\\PCB\\MAIN\\CALLER.BAK");
  EXPECT_EQ(BackupPath(""), "\\CALLER.BAK");
  // The backslash is added even after one that is already there, hence the two in a row.
  EXPECT_EQ(BackupPath("C:\\PCB\\"), "C:\\PCB\\\\CALLER.BAK");
}

}  // namespace
}  // namespace lopshear::backup
