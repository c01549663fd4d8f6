/*
 * Runs the removal of a log on simulated files and checks that the old log gives up its name only
 * after its backup has been compared to the end and the run ends well. A test lays out log and
 * backup, calls the removal with its byte check inside EndCode, which turns an ended run into an
 * error code, and then ends the run through EndWell. That second step is where late entries are
 * carried over and the new log is renamed, so content checked before it still shows the old log.
 * Faults are planted beforehand by kind and number of call.
 */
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
// Two records of 19 bytes each, line ends included, so 38 bytes in all; the cases below that give
// a length or cut a byte off count on this.
const std::string kLines = "04-12-93 LINE ONE\r\n04-13-93 LINE TWO\r\n";

class RemoveLogTest : public ::testing::Test {
 protected:
  // The handler stands in for the command interpreter that BackUpLog starts: it copies within the
  // simulated files. Tests that build a machine of their own do without it and place the backup by
  // hand.
  RemoveLogTest() {
    sim.files.AddDrive('D');
    sim.machine.sim_process().SetExecuteHandler(sim::CopyingInterpreter(sim.files));
  }

  // length_at_copy: the log's length when the copy began.
  std::optional<int> Remove(const std::string& log_path = kLog, std::uint64_t length_at_copy = 0) {
    // SplitLogPath is given the termination and so has to run inside the action as well: a run
    // that it ends comes back as a code instead of leaving the test as an exception. With the
    // default length of 0 no backup can count as shorter than the log was, which leaves the
    // comparison of the bytes alone to decide.
    return sim.EndCode([&] {
      static_cast<void>(
          sim::RemoveAndCheck(sim.services, log_path, SplitLogPath(sim.termination, log_path), length_at_copy));
    });
  }

  // The run ends well after the removal returned (as after a trim that
  // wrote nothing): the new log takes the log's place.
  std::optional<int> EndWell() { return EndWell(sim); }
  static std::optional<int> EndWell(sim::BackupMachine& machine) {
    // The result of EndCode is dropped on purpose: it is the code the run end was thrown with,
    // while the rename and its failures belong to the ending itself. Those show in RunErrorCode,
    // which is therefore asked afterwards.
    machine.EndCode([&] { machine.termination.EndProgram(); });
    const int code = machine.termination.RunErrorCode();
    // Code 0 becomes nothing, so that EXPECT_FALSE(EndWell()) reads as an end without error, just
    // as it does for Remove.
    return code == 0 ? std::nullopt : std::optional<int>(code);
  }

  // After a removal that returned: the old log, its backup and the new log
  // are held.
  static constexpr std::size_t kHeldAfterRemoval = 3;

  // The log and its backup as BackUpLog leaves them.
  void LogWithBackup(const std::string& content = kLines) {
    sim.files.AddFile(kLog, content);
    sim.files.AddFile(kBackup, content);
  }

  // To be called only once the run has ended. After a removal that returned, kHeldAfterRemoval
  // handles are still open and the last check here would fail.
  void ExpectLogKept(const std::string& content = kLines) {
    EXPECT_TRUE(sim.files.Exists(kLog));
    EXPECT_EQ(sim.files.Content(kLog), content);
    EXPECT_EQ(sim.files.OpenHandles(), 0u);
  }

  // The files whose place went to a new file, and those deleted outright.
  std::vector<std::string> Removals() const {
    std::vector<std::string> removals;
    for (const auto& event : sim.files.events()) {
      // rfind with position 0 tests only the beginning of the event. The prefix "replace " has 8
      // characters and "delete " has 7, so "replace C:\PCB\CALLER" yields C:\PCB\CALLER; commits
      // are passed over.
      if (event.rfind("replace ", 0) == 0) removals.push_back(event.substr(8));
      if (event.rfind("delete ", 0) == 0) removals.push_back(event.substr(7));
    }
    return removals;
  }

  // The member has the same name as the namespace. Before :: the language looks only for
  // namespaces, types and templates, so sim::DosFault and sim.files can stand side by side in a
  // test. Google Test builds the fixture anew for each test; loops over cases make a fresh machine
  // per case for the same reason.
  sim::BackupMachine sim;
};

TEST_F(RemoveLogTest, TheNewLogTakesTheLogsPlaceOnlyWhenTheRunEndsWell) {
  LogWithBackup();
  EXPECT_FALSE(Remove());
  // Until then the log is whole, and the new one lies beside it.
  EXPECT_EQ(sim.files.Content(kLog), kLines);
  EXPECT_EQ(sim.files.FilesBeside(), 1u);
  EXPECT_EQ(sim.files.OpenHandles(), kHeldAfterRemoval);
  // The removal by itself commits, replaces and deletes nothing; the four events checked below all
  // come from the end of the run.
  EXPECT_TRUE(sim.files.events().empty());
  EXPECT_FALSE(EndWell());
  EXPECT_EQ(sim.files.Content(kLog), "");
  EXPECT_EQ(sim.files.Content(kBackup), kLines);
  // The new log and the backup are committed before the new log takes the
  // name, and the new log once more with its rename.
  ASSERT_EQ(sim.files.events().size(), 4u);
  // Only the kind of event is compared, because at this moment the new log does not have the log's
  // name yet.
  EXPECT_EQ(sim.files.events()[0].rfind("commit ", 0), 0u);
  EXPECT_EQ(sim.files.events()[1], "commit C:\\PCB\\CALLER.BAK");
  EXPECT_EQ(sim.files.events()[2], "replace C:\\PCB\\CALLER");
  EXPECT_EQ(sim.files.events()[3], "commit C:\\PCB\\CALLER");
  EXPECT_EQ(sim.files.FilesBeside(), 0u);
  EXPECT_EQ(sim.files.OpenHandles(), 0u);
}

// The new log takes the log's name only once the whole backup has been
// compared: a run that ends well before that keeps the log.
TEST_F(RemoveLogTest, NoRenameBeforeTheWholeCheckHasPassed) {
  const std::string big(300 * 1024, 'b');
  struct Case {
    std::string name;
    std::size_t bytes_read;  // through the check before the run ends
  };
  // In the last case all 307200 bytes have been handed on, yet the check has not passed: it still
  // needs the read that finds the backup's end. Without that read a longer backup could not be
  // told from an equal one.
  const std::vector<Case> cases = {{"nothing read", 0}, {"a part read", 1000}, {"all but the end", big.size()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::BackupMachine fresh;
    fresh.files.AddFile(kLog, big);
    fresh.files.AddFile(kBackup, big);
    std::optional<LogRemoval> removal;
    // RemoveLog is called directly, since RemoveAndCheck would finish the check. The result goes
    // into an optional because it is made inside the action and used after it.
    ASSERT_FALSE(fresh.EndCode([&] { removal = RemoveLog(fresh.services, kLog, kDirectory, big.size()); }));
    platform::ByteBuffer piece(c.bytes_read);
    if (c.bytes_read > 0) {
      EXPECT_EQ(removal->check->ReadNext(piece, piece.size()), c.bytes_read);
    }
    EXPECT_FALSE(removal->check->passed());
    // The files are equal here, but an unfinished check counts as a backup that differs, so the
    // end that began well turns into an error and the new log is dropped.
    EXPECT_EQ(EndWell(fresh), fatal::error::kBackupDiffers);
    EXPECT_EQ(fresh.files.Content(kLog), big);
    EXPECT_EQ(fresh.files.FilesBeside(), 0u);
    EXPECT_EQ(fresh.files.OpenHandles(), 0u);
    for (const auto& event : fresh.files.events()) EXPECT_EQ(event.rfind("replace", 0), std::string::npos);
  }
}

TEST_F(RemoveLogTest, ARunThatFailsAfterTheRemovalLeavesTheLogAsItWas) {
  LogWithBackup();
  EXPECT_FALSE(Remove());
  // The removal has succeeded and the new log lies beside the old one; the failure comes from a
  // later part of the run. Ending with an error has to drop the new log and close all three
  // handles without touching the name.
  EXPECT_EQ(sim.EndCode([&] { sim.termination.FatalError(fatal::error::kDiskFull); }),
            fatal::error::kDiskFull);
  ExpectLogKept();
  EXPECT_EQ(sim.files.FilesBeside(), 0u);
  EXPECT_EQ(Removals(), std::vector<std::string>{});
}

TEST_F(RemoveLogTest, AfterTheInterpreterMadeTheBackup) {
  sim.files.AddFile(kLog, kLines);
  std::uint64_t length_at_copy = 0;
  ASSERT_FALSE(sim.EndCode([&] { length_at_copy = BackUpLog(sim.services, kLog, kDirectory); }));
  // The length is the log's at the time of the copy, 38 bytes here. Handed on to the removal, it
  // is the least that the backup must hold.
  EXPECT_EQ(length_at_copy, kLines.size());
  EXPECT_FALSE(Remove(kLog, length_at_copy));
  EXPECT_FALSE(EndWell());
  EXPECT_EQ(sim.files.Content(kLog), "");
  EXPECT_EQ(sim.files.Content(kBackup), kLines);
}

TEST_F(RemoveLogTest, NameAsTheSearchGivesIt) {
  // A name of nine letters without a dot is split after the eighth, so CALLERLOG finds CALLERLO.G.
  // The rename must use the name found, not the one given; the backup is CALLER.BAK here too.
  sim.files.AddFile("C:\\PCB\\CALLERLO.G", kLines);
  sim.files.AddFile(kBackup, kLines);
  EXPECT_FALSE(Remove("C:\\PCB\\CALLERLOG"));
  EXPECT_FALSE(EndWell());
  EXPECT_EQ(Removals(), (std::vector<std::string>{"C:\\PCB\\CALLERLO.G"}));
}

TEST_F(RemoveLogTest, NothingToDelete) {
  struct Case {
    std::string name;
    std::uint8_t attributes;  // of the file at the log path; 0xFF: a directory
    std::string log_path;
  };
  // 0xFE and 0xFF are marks for the setup below and are not passed on as attributes: 0xFE places
  // no file, 0xFF a directory. The cases with 0 place an ordinary file at kLog while the path
  // asked for leads elsewhere, so that file must survive.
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
      static_cast<void>(
          sim::RemoveAndCheck(fresh.services, c.log_path, SplitLogPath(fresh.termination, c.log_path), 0));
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
  // Calls are counted from 0 within their kind, so this fails the first creation of a file beside
  // the log. A sharing violation there is reported as file not found, whereas a full disk at the
  // same call, in the next test, keeps its own code.
  sim.machine.faults().FailCallOfKind(FileCall::kCreateBeside, 0,
                                      sim::DosFault(dos_error::kSharingViolation));
  EXPECT_EQ(Remove(), fatal::error::kFileNotFound);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, NoRoomForTheNewLogIsADiskFull) {
  LogWithBackup();
  sim.machine.faults().FailCallOfKind(FileCall::kCreateBeside, 0, sim::DosFault(dos_error::kDiskFull));
  EXPECT_EQ(Remove(), fatal::error::kDiskFull);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, ANameThatTwoFilesShareIsAnAccessError) {
  LogWithBackup();
  // The search's refusal stands for the shared name; no second file is set up. The run must end at
  // the search, before a new log is made.
  sim.machine.faults().FailCallOfKind(FileCall::kFindFirst, 0, sim::DosFault(dos_error::kAccessDenied));
  EXPECT_EQ(Remove(), fatal::error::kPathFileAccessError);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, FileHeldOpenByTheProgram) {
  LogWithBackup();
  std::string asked;
  sim.services.held_open = [&](std::string_view path) {
    // The view is copied into a string, because what it points to need not outlive the call. The
    // program is asked with the full path of the log.
    asked = path;
    return true;
  };
  EXPECT_EQ(Remove(), fatal::error::kFileAlreadyOpen);
  EXPECT_EQ(asked, kLog);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, NamesThatFullFileNameRefuses) {
  LogWithBackup();
  // Nine letters before a dot cannot be split as CALLERLOG is, since the extension is already
  // taken, so the name is bad. The second path has no backslash after the drive: a missing drive
  // is then an unavailable device, while Q:\PCB\CALLER above is merely a file not found.
  EXPECT_EQ(Remove("C:\\PCB\\CALLERLOG.TXT"), fatal::error::kBadFileName);
  EXPECT_EQ(Remove("Q:PCB\\CALLER"), fatal::error::kDeviceUnavailable);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, DeviceFailuresEndTheRunWithTheirCode) {
  // A drive that is not ready gives the same code whichever call meets it. A refusal by DOS, in
  // contrast, gets a code that depends on the call, as the tests around this one show.
  for (FileCall call : {FileCall::kFindFirst, FileCall::kOpen, FileCall::kRead, FileCall::kCreateBeside}) {
    SCOPED_TRACE(static_cast<int>(call));
    sim::BackupMachine fresh;
    fresh.files.AddFile(kLog, kLines);
    fresh.files.AddFile(kBackup, kLines);
    fresh.machine.faults().FailCallOfKind(call, 0, sim::DiskNotReady());
    const auto code =
        fresh.EndCode([&] { static_cast<void>(sim::RemoveAndCheck(fresh.services, kLog, kDirectory, 0)); });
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
  // The interpreter reports success and copies nothing. BackUpLog returns normally all the same,
  // so it is the removal that has to notice the missing backup.
  sim.machine.sim_process().SetExecuteHandler([](auto&, auto&, auto&) { return 0; });
  ASSERT_FALSE(sim.EndCode([&] { BackUpLog(sim.services, kLog, kDirectory); }));
  EXPECT_EQ(Remove(), fatal::error::kBackupMissing);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, BackupThatIsNotTheLogsBeginning) {
  const std::string big(10000, 'x');
  struct Case {
    std::string name;
    std::string log;
    std::string backup;
    std::size_t log_length_at_copy;
  };
  // Two rules are tried: the backup's bytes must equal the log's beginning, and there must be at
  // least as many as the log had at the copy. With 37 of 38 bytes each byte matches and only the
  // length tells. In the last case the length of 19 is met, and only the 17th byte, X against E,
  // gives the change away.
  const std::vector<Case> cases = {
      {"one byte", kLines, "04-12-93 LINE ONE\r\n04-13-93 LINE TWP\r\n", kLines.size()},
      {"backup longer", kLines, kLines + "x", kLines.size()},
      {"last byte of a long log", big, big.substr(0, big.size() - 1) + "y", big.size()},
      // A copy that stopped short, though the log begins with what it holds.
      {"backup shorter than the log was", kLines, kLines.substr(0, kLines.size() - 1), kLines.size()},
      {"backup empty", kLines, "", kLines.size()},
      {"long log, backup one chunk short", big, big.substr(0, 8192), big.size()},
      // A log that grew but was also changed before its end.
      {"changed and grown", kLines + "04-14-93 THREE\r\n", "04-12-93 LINE ONX\r\n", 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::BackupMachine fresh;
    fresh.files.AddFile(kLog, c.log);
    fresh.files.AddFile(kBackup, c.backup);
    EXPECT_EQ(fresh.EndCode([&] {
      static_cast<void>(sim::RemoveAndCheck(fresh.services, kLog, kDirectory, c.log_length_at_copy));
    }),
              fatal::error::kBackupDiffers);
    EXPECT_EQ(fresh.files.Content(kLog), c.log);
    EXPECT_EQ(fresh.files.OpenHandles(), 0u);
    // The check ends the run inside RemoveAndCheck, so not even a commit may have happened by now.
    EXPECT_TRUE(fresh.files.events().empty());
  }
}

TEST_F(RemoveLogTest, LongAndEmptyLogsWithExactBackups) {
  // An empty backup passes here because the log was empty at the copy as well; with a recorded
  // length of 38 the same backup is refused above. The others are a multiple of 4096 bytes and a
  // length that is not: 9000 is 2 * 4096 + 808.
  for (const std::string& content : {std::string(), std::string(3 * 4096, 'z'), std::string(9000, 'q')}) {
    sim::BackupMachine fresh;
    fresh.files.AddFile(kLog, content);
    fresh.files.AddFile(kBackup, content);
    EXPECT_FALSE(fresh.EndCode(
        [&] { static_cast<void>(sim::RemoveAndCheck(fresh.services, kLog, kDirectory, content.size())); }));
    EXPECT_FALSE(EndWell(fresh));
    EXPECT_EQ(fresh.files.Content(kLog), "");
  }
}

// What the board added since the copy follows at the new log's end.
TEST_F(RemoveLogTest, EntriesAddedWhileThePromptWaited) {
  sim.files.AddFile(kLog, kLines);
  std::uint64_t length_at_copy = 0;
  ASSERT_FALSE(sim.EndCode([&] { length_at_copy = BackUpLog(sim.services, kLog, kDirectory); }));
  // The board logs another call while the operator types the date.
  const std::string added = "04-14-93 LINE THREE\r\n";
  sim.files.AddFile(kLog, kLines + added);
  // The log now has 59 bytes and the backup 38. The check compares the first 38, and the 21 left
  // over are what the end of the run writes into the new log.
  EXPECT_FALSE(Remove(kLog, length_at_copy));
  EXPECT_EQ(sim.files.Content(kLog), kLines + added);
  EXPECT_FALSE(EndWell());
  EXPECT_EQ(sim.files.Content(kLog), added);
  EXPECT_EQ(sim.files.Content(kBackup), kLines);
}

TEST_F(RemoveLogTest, AnotherFileAtTheLogsNameIsKept) {
  LogWithBackup();
  EXPECT_FALSE(Remove());
  // Another program puts its own file at the log's name meanwhile.
  sim.files.AddFile(kLog, "THEIRS\r\n");
  // The name no longer leads to the file that was compared and backed up. Renaming over it would
  // destroy entries that no backup holds, so the new log is given up and the run ends with an
  // error.
  EXPECT_EQ(EndWell(), fatal::error::kLogTaken);
  EXPECT_NE(sim.Output().find("Log replaced meanwhile, new log dropped in module"), std::string::npos);
  EXPECT_EQ(sim.files.Content(kLog), "THEIRS\r\n");
  EXPECT_EQ(sim.files.Content(kBackup), kLines);
  EXPECT_EQ(sim.files.FilesBeside(), 0u);
  EXPECT_EQ(sim.files.OpenHandles(), 0u);
}

// A failure on the way to the new log's place leaves the log as it was;
// one after it leaves the whole new log.
TEST_F(RemoveLogTest, FailuresWhileTheNewLogTakesItsPlace) {
  struct Case {
    std::string name;
    FileCall call;
    std::size_t nth;  // of that kind, counted from the removal on
    sim::Fault fault;
    int code;
    bool new_log_in_place;
  };
  const sim::Fault short_write = sim::ShortWrite();
  // Numbers count from 0 within a kind. The check itself uses reads 0 to 2 (backup, log, the
  // backup's end), so read 3 is the first one for the late entries. Commit 0 is the new log's and
  // commit 1 the backup's, both before the rename; only letting the waiters in comes after it,
  // hence the single true.
  const std::vector<Case> cases = {
      {"carry falls short", FileCall::kWrite, 0, short_write, fatal::error::kDiskFull, false},
      {"carry refused", FileCall::kWrite, 0, sim::DosFault(dos_error::kDiskFull), fatal::error::kDiskFull,
       false},
      {"old log unreadable", FileCall::kRead, 3, sim::DosFault(dos_error::kAccessDenied),
       fatal::error::kDeviceIoError, false},
      {"commit of the new log", FileCall::kCommit, 0, sim::DosFault(dos_error::kDiskFull),
       fatal::error::kDiskFull, false},
      {"commit of the backup", FileCall::kCommit, 1, sim::DosFault(dos_error::kDiskFull),
       fatal::error::kDiskFull, false},
      {"commit of the backup, drive not ready", FileCall::kCommit, 1, sim::DiskNotReady(),
       fatal::error::kDiskNotReady, false},
      {"rename", FileCall::kReplaceWith, 0, sim::DosFault(dos_error::kDiskFull), fatal::error::kDiskFull,
       false},
      {"rename, drive not ready", FileCall::kReplaceWith, 0, sim::DiskNotReady(),
       fatal::error::kDiskNotReady, false},
      {"waiters let in", FileCall::kLetWaitersIn, 0, sim::DiskNotReady(), fatal::error::kDiskNotReady,
       true},
  };
  // Late entries give the carry something to read and write, so that its faults are met.
  const std::string added = "04-14-93 LINE THREE\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::BackupMachine fresh;
    fresh.files.AddFile(kLog, kLines + added);
    fresh.files.AddFile(kBackup, kLines);
    fresh.machine.faults().FailCallOfKind(c.call, c.nth, c.fault);
    // The fault is already planted, yet the removal must return: each of these calls belongs to
    // the end of the run. A fault that struck earlier would stop the test here.
    ASSERT_FALSE(fresh.EndCode(
        [&] { static_cast<void>(sim::RemoveAndCheck(fresh.services, kLog, kDirectory, kLines.size())); }));
    EXPECT_EQ(EndWell(fresh), c.code);
    // Either the 21 late bytes or all 59 bytes of the old log, with nothing in between. In both
    // outcomes no file is left beside: it was dropped or has taken the name.
    EXPECT_EQ(fresh.files.Content(kLog), c.new_log_in_place ? added : kLines + added);
    EXPECT_EQ(fresh.files.Content(kBackup), kLines);
    EXPECT_EQ(fresh.files.FilesBeside(), 0u);
    EXPECT_EQ(fresh.files.OpenHandles(), 0u);
  }
}

TEST_F(RemoveLogTest, LogThatIsItsOwnBackup) {
  // All five lead to C:\PCB\CALLER.BAK: an extension is cut to three letters, X\.. cancels out, a
  // slash counts as a backslash, and case does not matter. Comparing the text as given would miss
  // four of them, and the log would then be checked against itself and emptied.
  for (const std::string log_path :
       {"C:\\PCB\\CALLER.BAK", "C:\\PCB\\CALLER.BAKE", "C:\\PCB\\X\\..\\CALLER.BAK",
        "C:\\PCB/X\\..\\CALLER.BAK", "c:\\pcb\\caller.bak"}) {
    SCOPED_TRACE(log_path);
    sim::BackupMachine fresh;
    fresh.files.AddFile(kBackup, kLines);
    const auto code = fresh.EndCode([&] {
      static_cast<void>(
          sim::RemoveAndCheck(fresh.services, log_path, SplitLogPath(fresh.termination, log_path), 0));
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
  // A run of separators shrinks to one but not to none, so PCB\CALLER and PCBCALLER stay
  // different.
  EXPECT_FALSE(SameFullPath("C:\\PCB\\CALLER.BAK", "C:\\PCBCALLER.BAK"));
}

TEST_F(RemoveLogTest, WildcardLogNeverDeletesAnything) {
  sim.files.AddFile(kLog, kLines);
  // A second file that CALL* matches: a removal that followed the pattern would take both logs,
  // though at most one was copied to the single backup name.
  sim.files.AddFile("C:\\PCB\\CALLER2", kLines);
  sim.files.AddFile(kBackup, kLines);
  EXPECT_EQ(sim.EndCode([&] { BackUpLog(sim.services, "C:\\PCB\\CALL*", kDirectory); }),
            fatal::error::kWildcardLog);
  // The copy is refused before the interpreter is started, so no backup is overwritten either.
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
  // This is the backup's commit. The new log may not take the name while the backup might not be
  // on the disk; a refusal here is a device error, where a full disk at the same call keeps its
  // own code.
  sim.machine.faults().FailCallOfKind(FileCall::kCommit, 1, sim::DosFault(dos_error::kAccessDenied));
  EXPECT_FALSE(Remove());
  EXPECT_EQ(EndWell(), fatal::error::kDeviceIoError);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, ReadThatFailsKeepsTheLog) {
  LogWithBackup();
  // Read 1 is the log's first in the check, so the run ends within the removal and as an access
  // error. The same refusal at read 3, during the carry, is a device error instead.
  sim.machine.faults().FailCallOfKind(FileCall::kRead, 1, sim::DosFault(dos_error::kAccessDenied));
  EXPECT_EQ(Remove(), fatal::error::kPathFileAccessError);
  ExpectLogKept();
}

TEST_F(RemoveLogTest, LogThatCannotBeOpenedForTheComparison) {
  LogWithBackup();
  // The first open is the backup's, the second the log's.
  sim.machine.faults().FailCallOfKind(FileCall::kOpen, 1, sim::DosFault(dos_error::kAccessDenied));
  EXPECT_EQ(Remove(), fatal::error::kPathFileAccessError);
  // The backup was open already when the log's open was refused, so the handle count also shows
  // that it was closed again.
  ExpectLogKept();
}

}  // namespace
}  // namespace lopshear::backup
