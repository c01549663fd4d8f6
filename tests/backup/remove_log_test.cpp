#include "backup/remove_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/backup_log.h"
#include "backup/log_path.h"
#include "backup/same_file.h"
#include "tests/backup/backup_fixture.h"
#include "tests/sim/copying_interpreter.h"

namespace lopshear::backup {
namespace {

namespace dos_error = platform::dos_error;
namespace attribute = platform::attribute;
using sim::FileCall;

constexpr const char* kLog = "C:\\PCB\\CALLER";
constexpr const char* kBackup = "C:\\PCB\\CALLER.BAK";
constexpr const char* kDirectory = "C:\\PCB";
const std::string kLines = "04-12-93 LINE ONE\r\n04-13-93 LINE TWO\r\n";

class RemoveLogTest : public ::testing::Test {
 protected:
  RemoveLogTest() {
    sim.files.AddDrive('D');
    sim.machine.sim_process().SetExecuteHandler(sim::CopyingInterpreter(sim.files));
  }

  std::optional<int> Remove(const std::string& log_path = kLog) {
    return sim.EndCode([&] {
      RemoveLog(sim.services, log_path, SplitLogPath(sim.termination, log_path));
    });
  }

  // After a removal that returned: the old log and the new one are held.
  static constexpr std::size_t kHeldAfterRemoval = 2;

  // The log and its backup as BackUpLog leaves them.
  void LogWithBackup(const std::string& content = kLines) {
    sim.files.AddFile(kLog, content);
    sim.files.AddFile(kBackup, content);
  }

  void ExpectLogKept(const std::string& content = kLines) {
    EXPECT_TRUE(sim.files.Exists(kLog));
    EXPECT_EQ(sim.files.Content(kLog), content);
    EXPECT_EQ(sim.files.OpenHandles(), 0u);
  }

  // The files whose place went to a new file, and those deleted outright.
  std::vector<std::string> Removals() const {
    std::vector<std::string> removals;
    for (const auto& event : sim.files.events()) {
      if (event.rfind("replace ", 0) == 0) removals.push_back(event.substr(8));
      if (event.rfind("delete ", 0) == 0) removals.push_back(event.substr(7));
    }
    return removals;
  }

  sim::BackupMachine sim;
};

TEST_F(RemoveLogTest, ReplacesTheLogAfterCommittingItsExactBackup) {
  LogWithBackup();
  EXPECT_FALSE(Remove());
  // The name never stands empty: it holds the new, empty log.
  EXPECT_EQ(sim.files.Content(kLog), "");
  EXPECT_EQ(sim.files.Content(kBackup), kLines);
  EXPECT_EQ(sim.files.events(),
            (std::vector<std::string>{"commit C:\\PCB\\CALLER.BAK", "replace C:\\PCB\\CALLER"}));
  EXPECT_EQ(sim.files.OpenHandles(), kHeldAfterRemoval);
}

TEST_F(RemoveLogTest, AfterTheInterpreterMadeTheBackup) {
  sim.files.AddFile(kLog, kLines);
  ASSERT_FALSE(sim.EndCode([&] { BackUpLog(sim.services, kLog, kDirectory); }));
  EXPECT_FALSE(Remove());
  EXPECT_EQ(sim.files.Content(kLog), "");
  EXPECT_EQ(sim.files.Content(kBackup), kLines);
}

TEST_F(RemoveLogTest, NameAsTheSearchGivesIt) {
  sim.files.AddFile("C:\\PCB\\CALLERLO.G", kLines);
  sim.files.AddFile(kBackup, kLines);
  EXPECT_FALSE(Remove("C:\\PCB\\CALLERLOG"));
  EXPECT_EQ(Removals(), (std::vector<std::string>{"C:\\PCB\\CALLERLO.G"}));
}

TEST_F(RemoveLogTest, NothingToDelete) {
  struct Case {
    std::string name;
    std::uint8_t attributes;  // of the file at the log path; 0xFF: a directory
    std::string log_path;
  };
  const std::vector<Case> cases = {
      {"no file", 0xFE, kLog},
      {"hidden", attribute::kHidden, kLog},
      {"system", attribute::kSystem, kLog},
      {"directory", 0xFF, kLog},
      {"name ends in a backslash", 0, "C:\\PCB\\"},
      {"drive that does not exist", 0, "Q:\\PCB\\CALLER"},
      {"directory that does not exist", 0, "C:\\NONE\\CALLER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::BackupMachine fresh;
    fresh.files.AddFile(kBackup, kLines);
    if (c.attributes == 0xFF) {
      fresh.files.AddDirectory(kLog);
    } else if (c.attributes != 0xFE) {
      fresh.files.AddFile(kLog, kLines, c.attributes);
    }
    const auto code = fresh.EndCode([&] {
      RemoveLog(fresh.services, c.log_path, SplitLogPath(fresh.termination, c.log_path));
    });
    EXPECT_EQ(code, fatal::error::kFileNotFound);
    EXPECT_NE(fresh.Output().find("File not found in module"), std::string::npos);
    for (const auto& event : fresh.files.events()) {
      EXPECT_EQ(event.rfind("delete", 0), std::string::npos);
    }
    if (c.attributes != 0xFE && c.attributes != 0xFF) {
      EXPECT_TRUE(fresh.files.Exists(kLog));
    }
  }
}

TEST_F(RemoveLogTest, ReadOnlyLogStaysWithItsBackup) {
  sim.files.AddFile(kLog, kLines, attribute::kReadOnly);
  sim.files.AddFile(kBackup, kLines);
  EXPECT_EQ(Remove(), fatal::error::kPathFileAccessError);
  ExpectLogKept();
  EXPECT_TRUE(sim.files.Exists(kBackup));
}

TEST_F(RemoveLogTest, DeletionRefusedOtherwiseIsFileNotFound) {
  LogWithBackup();
  sim.machine.faults().FailCallOfKind(FileCall::kReplace, 0, sim::DosError(dos_error::kSharingViolation));
  EXPECT_EQ(Remove(), fatal::error::kFileNotFound);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, NoRoomForTheNewLogIsADiskFull) {
  LogWithBackup();
  sim.machine.faults().FailCallOfKind(FileCall::kReplace, 0, sim::DosError(dos_error::kDiskFull));
  EXPECT_EQ(Remove(), fatal::error::kDiskFull);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, ANameThatTwoFilesShareIsAnAccessError) {
  LogWithBackup();
  sim.machine.faults().FailCallOfKind(FileCall::kFindFirst, 0, sim::DosError(dos_error::kAccessDenied));
  EXPECT_EQ(Remove(), fatal::error::kPathFileAccessError);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, FileHeldOpenByTheProgram) {
  LogWithBackup();
  std::string asked;
  sim.services.held_open = [&](std::string_view path) {
    asked = path;
    return true;
  };
  EXPECT_EQ(Remove(), fatal::error::kFileAlreadyOpen);
  EXPECT_EQ(asked, kLog);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, NamesThatFullFileNameRefuses) {
  LogWithBackup();
  EXPECT_EQ(Remove("C:\\PCB\\CALLERLOG.TXT"), fatal::error::kBadFileName);
  EXPECT_EQ(Remove("Q:PCB\\CALLER"), fatal::error::kDeviceUnavailable);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, DeviceFailuresEndTheRunWithTheirCode) {
  for (FileCall call : {FileCall::kFindFirst, FileCall::kOpen, FileCall::kRead, FileCall::kCommit,
                        FileCall::kClose, FileCall::kReplace}) {
    SCOPED_TRACE(static_cast<int>(call));
    sim::BackupMachine fresh;
    fresh.files.AddFile(kLog, kLines);
    fresh.files.AddFile(kBackup, kLines);
    fresh.machine.faults().FailCallOfKind(call, 0, sim::DiskNotReady());
    const auto code = fresh.EndCode([&] { RemoveLog(fresh.services, kLog, kDirectory); });
    EXPECT_EQ(code, fatal::error::kDiskNotReady);
    EXPECT_NE(fresh.Output().find("Disk not ready in module"), std::string::npos);
    EXPECT_TRUE(fresh.files.Exists(kLog));
    EXPECT_EQ(fresh.files.OpenHandles(), 0u);
  }
}

// The log is never deleted without an exact backup.

TEST_F(RemoveLogTest, BackupMissing) {
  sim.files.AddFile(kLog, kLines);
  EXPECT_EQ(Remove(), fatal::error::kBackupMissing);
  EXPECT_NE(sim.Output().find("Backup not made, log kept in module"), std::string::npos);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, CopyThatFailedLeavesNoBackup) {
  sim.files.AddFile(kLog, kLines);
  sim.machine.sim_process().SetExecuteHandler([](auto&, auto&, auto&) { return 0; });
  ASSERT_FALSE(sim.EndCode([&] { BackUpLog(sim.services, kLog, kDirectory); }));
  EXPECT_EQ(Remove(), fatal::error::kBackupMissing);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, BackupThatDiffers) {
  const std::string big(10000, 'x');
  struct Case {
    std::string name;
    std::string log;
    std::string backup;
  };
  const std::vector<Case> cases = {
      {"one byte", kLines, "04-12-93 LINE ONE\r\n04-13-93 LINE TWP\r\n"},
      {"backup shorter", kLines, kLines.substr(0, kLines.size() - 1)},
      {"backup longer", kLines, kLines + "x"},
      {"backup empty", kLines, ""},
      {"last byte of a long log", big, big.substr(0, big.size() - 1) + "y"},
      {"long log, backup one chunk short", big, big.substr(0, 8192)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::BackupMachine fresh;
    fresh.files.AddFile(kLog, c.log);
    fresh.files.AddFile(kBackup, c.backup);
    EXPECT_EQ(fresh.EndCode([&] { RemoveLog(fresh.services, kLog, kDirectory); }),
              fatal::error::kBackupDiffers);
    EXPECT_EQ(fresh.files.Content(kLog), c.log);
    EXPECT_EQ(fresh.files.OpenHandles(), 0u);
    EXPECT_TRUE(fresh.files.events().empty());
  }
}

TEST_F(RemoveLogTest, LongAndEmptyLogsWithExactBackups) {
  for (const std::string& content : {std::string(), std::string(3 * 4096, 'z'), std::string(9000, 'q')}) {
    sim::BackupMachine fresh;
    fresh.files.AddFile(kLog, content);
    fresh.files.AddFile(kBackup, content);
    EXPECT_FALSE(fresh.EndCode([&] { RemoveLog(fresh.services, kLog, kDirectory); }));
    EXPECT_EQ(fresh.files.Content(kLog), "");
  }
}

TEST_F(RemoveLogTest, EntriesAddedWhileThePromptWaited) {
  sim.files.AddFile(kLog, kLines);
  ASSERT_FALSE(sim.EndCode([&] { BackUpLog(sim.services, kLog, kDirectory); }));
  // The board logs another call while the operator types the date.
  const std::string grown = kLines + "04-14-93 LINE THREE\r\n";
  sim.files.AddFile(kLog, grown);
  EXPECT_EQ(Remove(), fatal::error::kBackupDiffers);
  ExpectLogKept(grown);
}

TEST_F(RemoveLogTest, LogThatIsItsOwnBackup) {
  for (const std::string log_path :
       {"C:\\PCB\\CALLER.BAK", "C:\\PCB\\CALLER.BAKE", "C:\\PCB\\X\\..\\CALLER.BAK",
        "C:\\PCB/X\\..\\CALLER.BAK", "c:\\pcb\\caller.bak"}) {
    SCOPED_TRACE(log_path);
    sim::BackupMachine fresh;
    fresh.files.AddFile(kBackup, kLines);
    const auto code = fresh.EndCode([&] {
      RemoveLog(fresh.services, log_path, SplitLogPath(fresh.termination, log_path));
    });
    EXPECT_EQ(code, fatal::error::kLogIsBackup);
    EXPECT_NE(fresh.Output().find("Log is its own backup, log kept in module"), std::string::npos);
    EXPECT_EQ(fresh.files.Content(kBackup), kLines);
    EXPECT_TRUE(fresh.files.events().empty());
  }
}

TEST(SameFullPathTest, SeparatorsOfEitherKindAndRunsOfThemCountAsOne) {
  EXPECT_TRUE(SameFullPath("C:\\PCB\\CALLER.BAK", "C:\\PCB\\CALLER.BAK"));
  EXPECT_TRUE(SameFullPath("C:\\PCB/CALLER.BAK", "C:\\PCB\\CALLER.BAK"));
  EXPECT_TRUE(SameFullPath("C:\\PCB\\\\CALLER.BAK", "C:\\PCB\\CALLER.BAK"));
  EXPECT_TRUE(SameFullPath("C://PCB//CALLER.BAK", "C:\\PCB\\CALLER.BAK"));
  EXPECT_FALSE(SameFullPath("C:\\PCB\\CALLER.BAK", "D:\\PCB\\CALLER.BAK"));
  EXPECT_FALSE(SameFullPath("C:\\PCB\\CALLER", "C:\\PCB\\CALLER.BAK"));
  EXPECT_FALSE(SameFullPath("C:\\PCB\\CALLER.BAK", "C:\\PCBCALLER.BAK"));
}

TEST_F(RemoveLogTest, WildcardLogNeverDeletesAnything) {
  sim.files.AddFile(kLog, kLines);
  sim.files.AddFile("C:\\PCB\\CALLER2", kLines);
  sim.files.AddFile(kBackup, kLines);
  EXPECT_EQ(sim.EndCode([&] { BackUpLog(sim.services, "C:\\PCB\\CALL*", kDirectory); }),
            fatal::error::kWildcardLog);
  EXPECT_TRUE(sim.machine.sim_process().executions().empty());
  // Also when the removal is reached without the copy's check.
  EXPECT_EQ(Remove("C:\\PCB\\CALL*"), fatal::error::kWildcardLog);
  EXPECT_NE(sim.Output().find("Wildcards in log name, log kept in module"), std::string::npos);
  EXPECT_TRUE(Removals().empty());
  EXPECT_TRUE(sim.files.Exists(kLog));
  EXPECT_TRUE(sim.files.Exists("C:\\PCB\\CALLER2"));
}

TEST_F(RemoveLogTest, CommitThatFailsKeepsTheLog) {
  LogWithBackup();
  sim.machine.faults().FailCallOfKind(FileCall::kCommit, 0, sim::DosError(dos_error::kAccessDenied));
  EXPECT_EQ(Remove(), fatal::error::kDeviceIoError);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, ReadThatFailsKeepsTheLog) {
  LogWithBackup();
  sim.machine.faults().FailCallOfKind(FileCall::kRead, 1, sim::DosError(dos_error::kAccessDenied));
  EXPECT_EQ(Remove(), fatal::error::kPathFileAccessError);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, LogThatCannotBeOpenedForTheComparison) {
  LogWithBackup();
  // The first open is the backup's, the second the log's.
  sim.machine.faults().FailCallOfKind(FileCall::kOpen, 1, sim::DosError(dos_error::kAccessDenied));
  EXPECT_EQ(Remove(), fatal::error::kPathFileAccessError);
  ExpectLogKept();
}

}  // namespace
}  // namespace lopshear::backup
