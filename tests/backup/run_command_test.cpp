/*
 * Checks how a command line is passed to the command interpreter and what is put back around the
 * child. InterpreterPath picks the program from the environment and InterpreterTail builds its
 * arguments; RunCommand then gives up memory, hands over the screen, the break setting and device
 * error handling, starts the child and takes all of it back. Failures are reported only after
 * that, so the tests look at the state left behind as well as at the end code. Process and memory
 * answers are scripted on the simulated machine.
 */
#include "backup/run_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/backup/backup_fixture.h"

namespace lopshear::backup {
namespace {

namespace dos_error = platform::dos_error;

class RunCommandTest : public ::testing::Test {
 protected:
  sim::SimProcess& process() { return sim.machine.sim_process(); }

  // Gives nothing when RunCommand returned, otherwise the code the run ended with.
  std::optional<int> Run(std::string_view command = "copy A B") {
    return sim.EndCode([&] { RunCommand(sim.services, command); });
  }

  sim::BackupMachine sim;
};

TEST_F(RunCommandTest, TailCountsSwitchBlankAndCommand) {
  for (std::size_t length : {0u, 1u, 52u, 124u}) {
    const std::string command(length, 'x');
    const std::string tail = InterpreterTail(command);
    ASSERT_EQ(tail.size(), length + 5);
    // The first byte counts "/C " and the command but not the closing carriage return. For 52
    // characters it is 55 and the whole tail is 57 bytes; at the limit of 124 it is 127.
    EXPECT_EQ(static_cast<unsigned char>(tail[0]), length + 3);
    EXPECT_EQ(tail.substr(1, 3), "/C ");
    EXPECT_EQ(tail.substr(4, length), command);
    EXPECT_EQ(tail.back(), '\r');
  }
}

TEST_F(RunCommandTest, InterpreterFromTheFirstExactComspecEntry) {
  struct Case {
    std::vector<std::string> environment;
    std::string interpreter;
  };
  // The name must be COMSPEC in capitals, directly followed by the equals sign, and the first such
  // entry wins. Its value is kept as it stands, trailing blank included, but ends at a zero byte;
  // the length 21 is given so that the zero and the "junk" behind it get into the string. Without
  // a match the interpreter is sought in the root directory.
  const std::vector<Case> cases = {
      {{}, "\\COMMAND.COM"},
      {{"PATH=C:\\DOS", "COMSPEC=C:\\DOS\\COMMAND.COM"}, "C:\\DOS\\COMMAND.COM"},
      {{"comspec=C:\\X.COM"}, "\\COMMAND.COM"},
      {{"Comspec=C:\\X.COM", "COMSPEC=D:\\Y.COM"}, "D:\\Y.COM"},
      {{"XCOMSPEC=C:\\X.COM", "COMSPEC =C:\\X.COM"}, "\\COMMAND.COM"},
      {{"COMSPEC=C:\\FIRST.COM", "COMSPEC=C:\\SECOND.COM"}, "C:\\FIRST.COM"},
      {{"COMSPEC=c:\\my dir\\cmd.com "}, "c:\\my dir\\cmd.com "},
      {{std::string("COMSPEC=C:\\A.COM\0junk", 21)}, "C:\\A.COM"},
      {{"COMSPEC"}, "\\COMMAND.COM"},
  };
  for (const Case& c : cases) EXPECT_EQ(InterpreterPath(c.environment), c.interpreter);
}

TEST_F(RunCommandTest, StartsTheInterpreterWithTailAndEnvironment) {
  const std::vector<std::string> environment = {"PATH=C:\\", "COMSPEC=C:\\CMD.COM"};
  process().SetEnvironment(environment);
  process().SetExecuteHandler([](auto&, auto&, auto&) { return dos_error::kNone; });
  EXPECT_FALSE(Run("copy A B"));
  ASSERT_EQ(process().executions().size(), 1u);
  const auto& execution = process().executions()[0];
  EXPECT_EQ(execution.program, "C:\\CMD.COM");
  EXPECT_EQ(execution.tail, InterpreterTail("copy A B"));
  EXPECT_EQ(execution.environment, environment);
}

TEST_F(RunCommandTest, CommandLimit) {
  process().SetExecuteHandler([](auto&, auto&, auto&) { return dos_error::kNone; });
  EXPECT_FALSE(Run(std::string(124, 'x')));
  EXPECT_EQ(process().executions().size(), 1u);
  // One character more would need a count of 128. The command is refused before anything starts,
  // so the number of executions stays at 1.
  EXPECT_EQ(Run(std::string(125, 'x')), 5);
  EXPECT_EQ(process().executions().size(), 1u);
}

TEST_F(RunCommandTest, StartFailures) {
  struct Case {
    int dos_error;
    int code;
  };
  // A lack of memory has its own code, 7; the other reasons for not starting share code 5, the
  // same as a command that is too long.
  const std::vector<Case> cases = {
      {dos_error::kFileNotFound, 5},  {dos_error::kPathNotFound, 5},
      {dos_error::kAccessDenied, 5},  {dos_error::kBadFormat, 5},
      {dos_error::kInsufficientMemory, 7},
  };
  for (const Case& c : cases) {
    sim::BackupMachine fresh;
    fresh.machine.sim_process().SetExecuteHandler([&](auto&, auto&, auto&) { return c.dos_error; });
    EXPECT_EQ(fresh.EndCode([&] { RunCommand(fresh.services, "copy A B"); }), c.code) << c.dos_error;
    // Everything was taken back before the report.
    EXPECT_FALSE(fresh.machine.sim_process().BreakCheck());
    // The screen is taken back even though no child ever ran, otherwise the report would come
    // while it was still given away.
    EXPECT_EQ(fresh.events, (std::vector<std::string>{"before child", "after child"}));
  }
}

TEST_F(RunCommandTest, BreakSettingOfStartUpWhileTheChildRuns) {
  // With true, start-up saves true and switches checking off; the child then sees true and sets
  // false. Afterwards checking is off again and the saved setting is false. The second round runs
  // the same with the values swapped, so a fixed value cannot pass both.
  for (bool at_start : {true, false}) {
    sim::BackupMachine fresh;
    auto& process = fresh.machine.sim_process();
    process.SetBreakCheck(at_start);
    fresh.termination.StartupChecks();  // saves the setting, turns it off
    ASSERT_FALSE(process.BreakCheck());
    process.SetExecuteHandler([&](auto&, auto&, auto&) {
      process.SetBreakCheck(!at_start);  // the interpreter changes it
      return dos_error::kNone;
    });
    EXPECT_FALSE(fresh.EndCode([&] { RunCommand(fresh.services, "copy A B"); }));
    ASSERT_EQ(process.executions().size(), 1u);
    EXPECT_EQ(process.executions()[0].break_check_during, at_start);
    EXPECT_FALSE(process.BreakCheck());
    // What the interpreter left is what the end of the run puts back.
    EXPECT_EQ(fresh.termination.SavedBreakSetting(), !at_start);
  }
}

TEST_F(RunCommandTest, DeviceErrorHandlerWithdrawnWhileTheChildRuns) {
  sim.files.AddFile("C:\\X", "x");
  // The last argument keeps the fault in force after it has struck, so the open inside the child
  // and the one after it both meet the same failure.
  sim.machine.faults().FailCallOfKind(sim::FileCall::kOpen, 0, sim::DiskNotReady(), true);
  int during = -1;
  process().SetExecuteHandler([&](auto&, auto&, auto&) {
    // The system's own handling: the request fails, nothing is thrown.
    platform::Handle handle = 0;
    during = sim.machine.files().Open("C:\\X", platform::OpenAccess::kReadOnly, handle);
    return dos_error::kNone;
  });
  EXPECT_FALSE(Run());
  EXPECT_EQ(during, dos_error::kFailOnCritical);
  // Re-installed afterwards.
  platform::Handle handle = 0;
  EXPECT_THROW(sim.machine.files().Open("C:\\X", platform::OpenAccess::kReadOnly, handle),
               fatal::DeviceFailure);
}

TEST_F(RunCommandTest, ScreenHandedToTheChildAndTakenBack) {
  process().SetExecuteHandler([&](auto&, auto&, auto&) {
    // Written to the same list as the screen events, so that the comparison below proves the order
    // and not merely that the events occurred.
    sim.events.push_back("child");
    return dos_error::kNone;
  });
  EXPECT_FALSE(Run());
  EXPECT_EQ(sim.events, (std::vector<std::string>{"before child", "child", "after child"}));
}

TEST_F(RunCommandTest, MemoryFailures) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, std::uint32_t>> answers;
    bool starts;
    std::string short_form;  // empty: a full report with code
    // Not looked at in rows with a short form. With -1 the command succeeds and the run goes on.
    int code;
  };
  const int kRefused = dos_error::kInsufficientMemory;
  const int kArena = dos_error::kArenaDestroyed;
  // The answers are used in order: a query for the largest size, the shrinking before the child,
  // the taking back after it, and a second attempt for a part. The query is meant to be refused,
  // as the refusal carries the size; being granted it is therefore an error. An error in the first
  // two steps keeps the child from starting, one in the later steps comes after it has run.
  const std::vector<Case> cases = {
      {"query granted", {{0, 0}}, false, "DOS memory-arena error", 0},
      {"query arena", {{kArena, 0}}, false, "DOS memory-arena error", 0},
      {"query other", {{dos_error::kInvalidBlock, 0}}, false, "Far heap corrupt", 0},
      {"shrink arena", {{kRefused, 0x9000}, {kArena, 0}}, false, "DOS memory-arena error", 0},
      {"shrink other", {{kRefused, 0x9000}, {dos_error::kInvalidBlock, 0}}, false,
       "Far heap corrupt", 0},
      {"take back arena", {{kRefused, 0x9000}, {0, 0}, {kArena, 0}}, true,
       "DOS memory-arena error", 0},
      {"take back other", {{kRefused, 0x9000}, {0, 0}, {dos_error::kInvalidBlock, 0}}, true,
       "Far heap corrupt", 0},
      {"nothing free afterwards", {{kRefused, 0x9000}, {0, 0}, {kRefused, 0x0800}}, true, "", 7},
      {"part refused again", {{kRefused, 0x9000}, {0, 0}, {kRefused, 0x5000}, {kRefused, 0}},
       true, "", 7},
      {"part taken back", {{kRefused, 0x9000}, {0, 0}, {kRefused, 0x5000}, {0, 0}}, true, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::BackupMachine fresh;
    auto& process = fresh.machine.sim_process();
    for (const auto& [error, largest] : c.answers) process.QueueResizeAnswer(error, largest);
    process.SetExecuteHandler([](auto&, auto&, auto&) { return dos_error::kNone; });
    const auto code = fresh.EndCode([&] { RunCommand(fresh.services, "copy A B"); });
    EXPECT_EQ(process.executions().size(), c.starts ? 1u : 0u);
    if (c.code < 0) {
      EXPECT_FALSE(code);
      continue;
    }
    ASSERT_TRUE(code);
    if (!c.short_form.empty()) {
      // The whole output is compared, because a short form names no module and has an exit status
      // of its own.
      EXPECT_EQ(fresh.Output(), "\r\n" + c.short_form + "\r\n");
      EXPECT_EQ(fresh.termination.ExitStatus(), fatal::kExitShortForm);
    } else {
      EXPECT_EQ(*code, c.code);
      EXPECT_NE(fresh.Output().find("Out of memory in module"), std::string::npos);
    }
    // Once the child has run, its break setting is undone before any report.
    if (c.starts) {
      EXPECT_FALSE(process.BreakCheck());
    }
  }
}

}  // namespace
}  // namespace lopshear::backup
