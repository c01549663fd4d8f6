// The backup and the removal of the log on host files in a scratch
// directory, with the stand-in interpreter making the copy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "backup/backup_log.h"
#include "backup/log_path.h"
#include "backup/remove_log.h"
#include "host/posix/posix_drive_map.h"
#include "host/posix/posix_files.h"
#include "tests/backup/backup_fixture.h"
#include "tests/sim/copying_interpreter.h"
#include "tests/sim/scratch_directory.h"

namespace lopshear::backup {
namespace {

const std::string kLines = "04-12-93 LINE ONE\r\n04-13-93 LINE TWO\r\n";

// Joins the backup, the removal and the end of the run over real files. A test calls BackUp, then
// Remove, then EndWell where the run goes well, and looks at the scratch folder in between. The
// only thing passed from one step to the next is length_at_copy.
class HostRemovalTest : public ::testing::Test {
 protected:
  HostRemovalTest() {
    std::filesystem::create_directory(scratch.File("pcb"));
    machine.sim_process().SetExecuteHandler(sim::CopyingInterpreter(files));
  }

  // Gives the error code of a run that ended inside the action, or nothing when the action came
  // back. Only fatal::RunEnd is caught, so any other exception still fails the test.
  std::optional<int> Run(const std::function<void()>& action) {
    try {
      action();
    } catch (const fatal::RunEnd& end) {
      return end.error_code;
    }
    return std::nullopt;
  }

  std::optional<int> BackUp(const std::string& log_path) {
    return Run([&] {
      // SplitLogPath is called inside Run so that a path it refuses is reported as a code too.
      // When the run ends here, length_at_copy keeps its earlier value.
      length_at_copy = BackUpLog(services, log_path, SplitLogPath(termination, log_path));
    });
  }

  std::optional<int> Remove(const std::string& log_path) {
    return Run([&] {
      // Uses the length left by the last BackUp that came through, or 0 when there was none.
      static_cast<void>(
          sim::RemoveAndCheck(services, log_path, SplitLogPath(termination, log_path), length_at_copy));
    });
  }

  // The end of a run that went well: the new log takes the log's place.
  std::optional<int> EndWell() {
    // A good end also arrives as a RunEnd, so the exception says nothing about success. The error
    // code is asked for after Finish, and 0 is turned into no value to match what Run gives.
    try {
      termination.EndProgram();
    } catch (const fatal::RunEnd& end) {
      termination.Finish(end);
      const int code = termination.RunErrorCode();
      return code == 0 ? std::nullopt : std::optional<int>(code);
    }
    return std::nullopt;
  }

  // The host spelling of a name in a scratch folder, found without regard
  // to case; empty when there is none.
  std::string HostName(const std::string& folder, const std::string& name) {
    for (const auto& entry : std::filesystem::directory_iterator(scratch.File(folder))) {
      const std::string host = entry.path().filename().string();
      // The sizes are compared first because std::equal reads as many characters from name as host
      // has.
      if (host.size() == name.size() &&
          std::equal(host.begin(), host.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          }))
        return host;
    }
    return "";
  }

  // The order of these members matters: each one is built from those above it, and they are
  // destroyed in reverse, so the scratch directory outlives the files and the machine that use it.
  sim::ScratchDirectory scratch;
  posix::PosixDriveMap drives{scratch.path(), "", ""};
  posix::PosixFiles files{drives};
  sim::SimMachine machine{80, 25, files};
  fatal::Termination termination{machine};
  fatal::DeviceErrorHandler device_errors{machine, termination};
  std::vector<std::string> events;
  sim::RecordingConsole console{events};
  Services services{machine, termination, device_errors, console, {}};
  std::uint64_t length_at_copy = 0;
};

TEST_F(HostRemovalTest, BackedUpThenRemoved) {
  scratch.Write("pcb/caller", kLines);
  ASSERT_FALSE(BackUp("C:\\PCB\\CALLER"));
  const std::string backup = HostName("pcb", "caller.bak");
  ASSERT_FALSE(backup.empty());
  EXPECT_FALSE(Remove("C:\\PCB\\CALLER"));
  // After the removal the log's name still holds the old text. It is replaced only when the run
  // ends well, so a run that stops in between keeps its log.
  EXPECT_EQ(scratch.Read("pcb/caller"), kLines);
  EXPECT_FALSE(EndWell());
  // The log's name holds the new, empty log, spelled as before.
  EXPECT_EQ(scratch.Read("pcb/caller"), "");
  EXPECT_EQ(scratch.Read("pcb/" + backup), kLines);
}

TEST_F(HostRemovalTest, BlanksAfterTheLogNameArePadding) {
  scratch.Write("pcb/caller", kLines);
  ASSERT_FALSE(BackUp("C:\\PCB\\CALLER   "));
  EXPECT_FALSE(Remove("C:\\PCB\\CALLER   "));
  EXPECT_FALSE(EndWell());
  EXPECT_EQ(scratch.Read("pcb/caller"), "");
  EXPECT_EQ(scratch.Read("pcb/" + HostName("pcb", "caller.bak")), kLines);
}

TEST_F(HostRemovalTest, ABackupThatIsTheLogUnderAnotherNameKeepsTheLog) {
  struct Case {
    const char* name;
    int (*make)(const char* target, const char* link);
  };
  // symlink and link take the same two arguments, the existing file and then the new name, so one
  // table can hold both.
  const Case cases[] = {{"symbolic link", symlink}, {"hard link", link}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the round before left, or making the second link would fail on the name that is
    // already there.
    std::filesystem::remove_all(scratch.File("pcb"));
    scratch.Write("pcb/CALLER", kLines);
    ASSERT_EQ(c.make(scratch.File("pcb/CALLER").c_str(), scratch.File("pcb/CALLER.BAK").c_str()), 0);
    EXPECT_EQ(BackUp("C:\\PCB\\CALLER"), fatal::error::kLogIsBackup);
    EXPECT_EQ(Remove("C:\\PCB\\CALLER"), fatal::error::kLogIsBackup);
    EXPECT_EQ(scratch.Read("pcb/CALLER"), kLines);
    EXPECT_EQ(scratch.Read("pcb/CALLER.BAK"), kLines);
  }
}

TEST_F(HostRemovalTest, TwoHostFilesForOneNameAreBothKept) {
  scratch.Write("pcb/CALLER", kLines);
  // Needs a host that tells the two spellings apart; elsewhere this would overwrite the first
  // file. Both answer to C:\PCB\CALLER, so the removal cannot tell which one is meant and refuses.
  scratch.Write("pcb/caller", "the other one\r\n");
  scratch.Write("pcb/CALLER.BAK", kLines);  // an earlier run's backup
  ASSERT_FALSE(BackUp("C:\\PCB\\CALLER"));
  EXPECT_EQ(Remove("C:\\PCB\\CALLER"), fatal::error::kPathFileAccessError);
  EXPECT_EQ(scratch.Read("pcb/CALLER"), kLines);
  EXPECT_EQ(scratch.Read("pcb/caller"), "the other one\r\n");
  EXPECT_EQ(scratch.Read("pcb/CALLER.BAK"), kLines);
}

TEST_F(HostRemovalTest, LogGrownWhileThePromptWaited) {
  scratch.Write("pcb/caller", kLines);
  ASSERT_FALSE(BackUp("C:\\PCB\\CALLER"));
  // The first 38 bytes stay as they were copied and 21 are added. The removal accepts the longer
  // log, and those 21 bytes become the new log.
  scratch.Write("pcb/caller", kLines + "04-14-93 LINE THREE\r\n");
  EXPECT_FALSE(Remove("C:\\PCB\\CALLER"));
  EXPECT_FALSE(EndWell());
  // The removal alone wrote no line: what the board added is the new log.
  EXPECT_EQ(scratch.Read("pcb/caller"), "04-14-93 LINE THREE\r\n");
  EXPECT_EQ(scratch.Read("pcb/" + HostName("pcb", "caller.bak")), kLines);
}

TEST_F(HostRemovalTest, CopyThatMadeNothing) {
  scratch.Write("pcb/caller", kLines);
  // The command reports success without copying, so BackUp sees no error and the missing file is
  // found only by Remove.
  machine.sim_process().SetExecuteHandler([](auto&, auto&, auto&) { return 0; });
  ASSERT_FALSE(BackUp("C:\\PCB\\CALLER"));
  EXPECT_EQ(Remove("C:\\PCB\\CALLER"), fatal::error::kBackupMissing);
  EXPECT_EQ(scratch.Read("pcb/caller"), kLines);
}

TEST_F(HostRemovalTest, LogNamedAsItsOwnBackup) {
  scratch.Write("pcb/CALLER.BAK", kLines);
  // Copying it onto itself would empty it.
  EXPECT_EQ(BackUp("C:\\PCB\\CALLER.BAK"), fatal::error::kLogIsBackup);
  // No command was started, so the refusal came before the copy.
  EXPECT_TRUE(machine.sim_process().executions().empty());
  EXPECT_EQ(Remove("C:\\PCB\\CALLER.BAK"), fatal::error::kLogIsBackup);
  // An extension is cut to three characters, so CALLER.BAKE names CALLER.BAK as well.
  EXPECT_EQ(Remove("C:\\PCB\\CALLER.BAKE"), fatal::error::kLogIsBackup);
  EXPECT_EQ(scratch.Read("pcb/CALLER.BAK"), kLines);
}

TEST_F(HostRemovalTest, NoSuchLog) {
  EXPECT_EQ(Remove("C:\\PCB\\CALLER"), fatal::error::kFileNotFound);
  EXPECT_EQ(Remove("Q:\\PCB\\CALLER"), fatal::error::kFileNotFound);
}

}  // namespace
}  // namespace lopshear::backup
