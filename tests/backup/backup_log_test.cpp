/*
 * Tests the copy of the log to its backup on a simulated machine, where an execute handler takes
 * the place of the command interpreter. BackUpLog runs inside EndCode, which turns the end of a
 * run into an error code, and the recorded events show the order of printed lines, screen
 * hand-overs and the child program. The refusals are checked twice over: by their code, and by the
 * absence of any execution.
 */
#include "backup/backup_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/run_command.h"
#include "tests/backup/backup_fixture.h"

namespace lopshear::backup {
namespace {

namespace dos_error = platform::dos_error;

class BackUpLogTest : public ::testing::Test {
 protected:
  BackUpLogTest() {
    // Drops the first and last character of the tail, so the event holds the text from /C to the
    // end of the command. The handler's result tells the caller whether the child could be
    // started.
    sim.machine.sim_process().SetExecuteHandler([this](auto&, const std::string& tail, auto&) {
      sim.events.push_back("child " + tail.substr(1, tail.size() - 2));
      return dos_error::kNone;
    });
  }

  // Empty when BackUpLog returned. EXPECT_FALSE on the result therefore checks that the run went
  // on; an end with code 0 would fail it.
  std::optional<int> BackUp(const std::string& log_path, const std::string& log_directory) {
    return sim.EndCode([&] { BackUpLog(sim.services, log_path, log_directory); });
  }

  sim::BackupMachine sim;
};

TEST_F(BackUpLogTest, LinesAroundTheCopyCommand) {
  EXPECT_FALSE(BackUp("C:\\PCB\\MAIN\\CALLER", "C:\\PCB\\MAIN"));
  EXPECT_EQ(sim.events, (std::vector<std::string>{
                            "line Backing up C:\\PCB\\MAIN\\CALLER...",
                            "before child",
                            "child /C copy C:\\PCB\\MAIN\\CALLER C:\\PCB\\MAIN\\caller.bak > nul",
                            "after child",
                            "line Back up filename is C:\\PCB\\MAIN\\CALLER.BAK",
                        }));
  // 5 for "copy ", 18 for the log path, 1 blank, 11 for the directory, 11 for "\caller.bak" and 6
  // for " > nul" make 52.
  EXPECT_EQ(CopyCommand("C:\\PCB\\MAIN\\CALLER", "C:\\PCB\\MAIN").size(), 52u);
}

// With an empty directory the backup lands in the root, with a single backslash.
TEST_F(BackUpLogTest, EmptyLogDirectory) {
  EXPECT_EQ(CopyCommand("\\CALLER", ""), "copy \\CALLER \\caller.bak > nul");
  EXPECT_FALSE(BackUp("\\CALLER", ""));
  EXPECT_EQ(sim.events.back(), "line Back up filename is \\CALLER.BAK");
}

TEST_F(BackUpLogTest, CommandOfExactlyTheLimitRuns) {
  const std::string directory = "C:\\" + std::string(28, 'D');  // 31 characters
  const std::string log_path = directory + "\\" + std::string(38, 'N');  // 70 characters
  // 5 + 70 + 1 + 31 + 11 + 6 = 124 characters, so one more in the log path goes over the limit.
  ASSERT_EQ(CopyCommand(log_path, directory).size(), kCommandLimit);
  EXPECT_FALSE(BackUp(log_path, directory));
  EXPECT_EQ(sim.machine.sim_process().executions().size(), 1u);

  // A machine of its own, as the first one already holds an execution and its events.
  sim::BackupMachine longer;
  EXPECT_EQ(longer.EndCode([&] { BackUpLog(longer.services, log_path + "X", directory); }), 5);
  EXPECT_TRUE(longer.machine.sim_process().executions().empty());
  EXPECT_EQ(longer.events, (std::vector<std::string>{"line Backing up " + log_path + "X..."}));
}

TEST_F(BackUpLogTest, LogPathMustBeOneFileName) {
  struct Case {
    std::string log_path;
    int code;  // 0: runs
  };
  // Blanks may trail the name, but a blank inside it or a tab at either end gives 64, as do
  // characters that the copy command or the interpreter would act on and a misplaced colon.
  // Wildcards give 93, in the directory part too.
  const std::vector<Case> cases = {
      {"C:\\PCB\\CALLER  ", 0},
      {"C:\\PCB\\MY LOG", 64},
      {"C:\\PCB\\CALLER X", 64},
      {"C:\\PCB\\CALLER \t", 64},
      {"\tC:\\PCB\\CALLER", 64},
      {"C:\\PCB\\A+B", 64},
      {"C:\\PCB\\A;B", 64},
      {"C:\\PCB\\A|B", 64},
      {"C:\\PCB\\A>B", 64},
      {"C:\\PCB:CALLER", 64},
      {"::\\CALLER", 64},
      {"C:\\PCB\\CALL*", 93},
      {"C:\\PCB\\CALLER.?", 93},
      {"C:\\PC?\\CALLER", 93},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log_path);
    sim::BackupMachine fresh;
    // Records no event, so the executions list is what shows that the command ran.
    fresh.machine.sim_process().SetExecuteHandler([](auto&, auto&, auto&) { return 0; });
    const auto code = fresh.EndCode([&] { BackUpLog(fresh.services, c.log_path, "C:\\PCB"); });
    if (c.code == 0) {
      EXPECT_FALSE(code);
      ASSERT_EQ(fresh.machine.sim_process().executions().size(), 1u);
      // Trailing blanks go into the command as they are.
      EXPECT_EQ(fresh.machine.sim_process().executions()[0].tail,
                InterpreterTail(CopyCommand(c.log_path, "C:\\PCB")));
      continue;
    }
    EXPECT_EQ(code, c.code);
    EXPECT_TRUE(fresh.machine.sim_process().executions().empty());
    // The first line is printed before the name is checked, and the refusal comes before the
    // screen is handed over.
    EXPECT_EQ(fresh.events, (std::vector<std::string>{"line Backing up " + c.log_path + "..."}));
  }
}

TEST_F(BackUpLogTest, LogThatNamesTheBackupIsNotCopiedOntoItself) {
  // Each name reaches the backup in another way: directly, with an extension that DOS cuts to
  // three characters, with trailing blanks, through "..", and in the root.
  for (const std::string log_path :
       {"C:\\PCB\\CALLER.BAK", "C:\\PCB\\CALLER.BAKE", "C:\\PCB\\CALLER.BAK  ",
        "C:\\PCB\\X\\..\\CALLER.BAK", "\\CALLER.BAK"}) {
    SCOPED_TRACE(log_path);
    sim::BackupMachine fresh;
    // Everything before the last backslash: "C:\PCB\X\.." for the fourth name, and empty for
    // "\CALLER.BAK".
    const std::string directory = log_path.substr(0, log_path.rfind('\\'));
    EXPECT_EQ(fresh.EndCode([&] { BackUpLog(fresh.services, log_path, directory); }),
              fatal::error::kLogIsBackup);
    EXPECT_TRUE(fresh.machine.sim_process().executions().empty());
    EXPECT_EQ(fresh.events, (std::vector<std::string>{"line Backing up " + log_path + "..."}));
    EXPECT_NE(fresh.Output().find("Log is its own backup, log kept in module"), std::string::npos);
  }
}

TEST_F(BackUpLogTest, NamesThatOnlyTheRemovalRefusesAreCopied) {
  // The removal reports these after the prompt; the copy goes ahead.
  for (const std::string log_path : {"C:\\PCB\\CALLERLOG.TXT", "Q:PCB\\CALLER", "C:\\..\\CALLER"}) {
    SCOPED_TRACE(log_path);
    sim::BackupMachine fresh;
    fresh.machine.sim_process().SetExecuteHandler([](auto&, auto&, auto&) { return 0; });
    const std::string directory = log_path.substr(0, log_path.rfind('\\'));
    EXPECT_FALSE(fresh.EndCode([&] { BackUpLog(fresh.services, log_path, directory); }));
    EXPECT_EQ(fresh.machine.sim_process().executions().size(), 1u);
    // The progress lines go to the recording console, so text here could only come from an error
    // message.
    EXPECT_EQ(fresh.Output(), "");
    // Errors end the run again afterwards.
    EXPECT_EQ(fresh.EndCode([&] { fresh.termination.FatalError(fatal::error::kDiskFull); }),
              fatal::error::kDiskFull);
  }
}

TEST_F(BackUpLogTest, InterpreterThatCannotBeStarted) {
  sim.machine.sim_process().SetEnvironment({"COMSPEC=C:\\NOWHERE.COM"});
  // Replaces the fixture's handler, so no child event is recorded, only the hand-over and return
  // of the screen.
  sim.machine.sim_process().SetExecuteHandler([](auto&, auto&, auto&) {
    return dos_error::kFileNotFound;
  });
  EXPECT_EQ(BackUp("C:\\PCB\\CALLER", "C:\\PCB"), 5);
  EXPECT_EQ(sim.events.front(), "line Backing up C:\\PCB\\CALLER...");
  // The screen is taken back even though no child ran, and the line with the backup's name is not
  // printed.
  EXPECT_EQ(sim.events.back(), "after child");
}

}  // namespace
}  // namespace lopshear::backup
