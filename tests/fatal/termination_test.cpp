/*
 * Drives Termination on a simulated machine and checks what ending a run leaves behind: the exit
 * code, the bytes written, the keys consumed and the order of the closing work. The calls that end
 * a run do so by throwing RunEnd, and Finish turns that object into the exit code. While an
 * ErrorInterception is alive, FatalError throws InterceptedError instead. The tests set up the
 * streams first, then call StartupChecks, and only then end the run. The parameterized table near
 * the end feeds StartupChecks different versions, data sizes and memory answers.
 */
#include "fatal/termination.h"

#include <gtest/gtest.h>

#include <string>

#include "fatal/error_interception.h"
#include "tests/sim/null_files.h"
#include "tests/sim/sim_machine.h"

namespace lopshear::fatal {
namespace {

class TerminationTest : public ::testing::Test {
 protected:
  // Redirected standard output, so that every byte written can be read back.
  void Redirect() { machine.sim_streams().SetStdoutConsole(false); }

  // Runs a piece of the run up to its end and finishes it.
  template <typename Body>
  int Run(Body body) {
    // A body that ends the run leaves by the RunEnd exception, so the normal path out of this try
    // block is the failing one.
    try {
      body();
    } catch (const RunEnd& end) {
      return termination.Finish(end);
    }
    // ADD_FAILURE records the failure without leaving the function, so a value must still be
    // returned.
    ADD_FAILURE() << "the run did not end";
    return -1;
  }

  std::string Out() { return machine.sim_streams().stdout_bytes(); }

  // The code that FatalError hands back while an interception is alive;
  // -1 when it ended the run instead.
  int InterceptedCode(ErrorCode code) {
    // The two exception types tell the outcomes apart: InterceptedError carries the code back,
    // while RunEnd is swallowed without a call to Finish and falls through to -1.
    try {
      termination.FatalError(code);
    } catch (const InterceptedError& intercepted) {
      return intercepted.error_code;
    } catch (const RunEnd&) {
    }
    return -1;
  }

  // The order of these members matters: they are initialized from top to bottom, machine is built
  // from files and termination from machine.
  sim::NullFiles files;
  sim::SimMachine machine{80, 25, files};
  Termination termination{machine};
};

TEST_F(TerminationTest, ReportNamesModuleAndCodePosition) {
  Redirect();
  termination.StartupChecks();
  // The two numbers are printed as four upper-case hex digits each with a colon between them, so
  // 0x1F3A and 0x02C4 become 1F3A:02C4.
  termination.SetCodePosition(0x1F3A, 0x02C4);
  EXPECT_EQ(Run([&] { termination.FatalError(error::kDiskFull); }), error::kDiskFull);
  EXPECT_EQ(Out(), "\r\nDisk full in module LOPSHEAR at address 1F3A:02C4\r\n");
}

TEST_F(TerminationTest, CodeWithoutTextIsUnprintable) {
  Redirect();
  termination.StartupChecks();
  // 0x0001 checks that short values are padded with zeros to four digits.
  termination.SetCodePosition(0x0001, 0xABCD);
  // Code 200 has no text of its own, yet it still comes back unchanged as the exit code; only the
  // wording of the report falls back.
  EXPECT_EQ(Run([&] { termination.FatalError(200); }), 200);
  EXPECT_EQ(Out(), "\r\nUnprintable error in module LOPSHEAR at address 0001:ABCD\r\n");
}

TEST_F(TerminationTest, KeyWaitOnlyWhenBothStreamsAreTheConsole) {
  struct Case {
    bool stdin_console;
    bool stdout_console;
    bool waits;
  };
  for (const Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false},
                       Case{false, false, false}}) {
    // A new machine for each case keeps the key count, the pauses and the written bytes of one
    // case out of the next.
    sim::NullFiles no_files;
    sim::SimMachine m(80, 25, no_files);
    m.sim_streams().SetStdinConsole(c.stdin_console);
    m.sim_streams().SetStdoutConsole(c.stdout_console);
    m.sim_keyboard().Type("x");
    // The pause separates the two keys, so that discarding what is already waiting takes "x" and
    // leaves "y" for the wait to read.
    m.sim_keyboard().Pause();
    m.sim_keyboard().Type("y");
    Termination t(m);
    t.StartupChecks();
    try {
      t.FatalError(error::kFileNotFound);
    } catch (const RunEnd& end) {
      EXPECT_EQ(t.Finish(end), error::kFileNotFound);
    }
    // The simulation keeps console output and redirected output in separate buffers, so the case
    // decides which of them holds the report.
    const std::string written = c.stdout_console ? m.sim_streams().console_bytes()
                                                 : m.sim_streams().stdout_bytes();
    // The prompt is searched for, not compared as the whole output, because the error report is
    // written as well.
    const bool asked = written.find("\r\nHit any key to return to system\r\n") != std::string::npos;
    EXPECT_EQ(asked, c.waits) << c.stdin_console << c.stdout_console;
    // The key typed before the report is discarded; the wait reads the next one.
    EXPECT_EQ(m.sim_keyboard().keys_read(), c.waits ? 1u : 0u);
    // The discard follows a pause of a fixed time, taken through the machine.
    EXPECT_EQ(m.sim_process().paused().count(), c.waits ? 250 : 0);
  }
}

TEST_F(TerminationTest, InterceptionHandsTheCodeBackWithoutReport) {
  Redirect();
  termination.StartupChecks();
  {
    const ErrorInterception interception(termination);
    EXPECT_EQ(InterceptedCode(error::kOutOfStringSpace), error::kOutOfStringSpace);
  }
  EXPECT_EQ(Out(), "");
  // The intercepted error leaves no trace in the exit code: the run can still end normally
  // afterwards.
  EXPECT_EQ(Run([&] { termination.EndProgram(); }), kExitNormal);
}

// An interception inside another (a file-name check inside the making of
// the answer) ends with the outer one still in force, also when the inner
// one is left by an exception; the outer one's end ends interception.
TEST_F(TerminationTest, NestedInterceptionLeavesTheOuterOneInForce) {
  Redirect();
  termination.StartupChecks();
  {
    const ErrorInterception outer(termination);
    {
      const ErrorInterception inner(termination);
      EXPECT_EQ(InterceptedCode(error::kBadFileName), error::kBadFileName);
    }
    EXPECT_EQ(InterceptedCode(error::kDiskFull), error::kDiskFull) << "after the inner one";
    // The throw destroys the inner interception during unwinding, before the handler runs. The
    // check after it then shows that the outer one still catches errors.
    try {
      const ErrorInterception inner(termination);
      termination.FatalError(error::kFileNotFound);
    } catch (const InterceptedError&) {
    }
    EXPECT_EQ(InterceptedCode(error::kDiskFull), error::kDiskFull) << "after an inner one left by a throw";
  }
  EXPECT_EQ(Out(), "");
  // Both interceptions are gone here, so the same error that was handed back above now ends the
  // run with its report.
  EXPECT_EQ(Run([&] { termination.FatalError(error::kDiskFull); }), error::kDiskFull);
  EXPECT_NE(Out().find("Disk full in module LOPSHEAR"), std::string::npos);
}

TEST_F(TerminationTest, BreakWritesMarkDiscardsKeysAndExits130) {
  Redirect();
  termination.StartupChecks();
  // Several keys are queued, so that discarding just one of them would leave KeyWaiting true.
  machine.sim_keyboard().Type("abc");
  EXPECT_EQ(Run([&] { termination.BreakRun(); }), kExitBreak);
  EXPECT_EQ(Out(), "*Break*");
  EXPECT_FALSE(machine.sim_keyboard().KeyWaiting());
}

TEST_F(TerminationTest, NormalEndWritesNothingAndRestoresBreakSetting) {
  Redirect();
  termination.StartupChecks();
  // StartupChecks has switched the break check off at this point; by the time Run returns it must
  // be on again.
  EXPECT_FALSE(machine.process().BreakCheck());
  EXPECT_EQ(Run([&] { termination.EndProgram(); }), kExitNormal);
  EXPECT_EQ(Out(), "");
  EXPECT_TRUE(machine.process().BreakCheck());
}

TEST_F(TerminationTest, ClosingActionResumesAfterItsErrorThenRestores) {
  Redirect();
  termination.StartupChecks();
  int files_left = 2;
  std::string order;
  // The first call takes files_left from 2 to 1, adds "c" and throws out of the loop. The action
  // is then called again, takes the count from 1 to 0 and adds the second "c". The count goes down
  // before the error is raised, so the second call carries on with the next file instead of
  // repeating the failed one.
  termination.AddClosingAction([&] {
    while (files_left > 0) {
      --files_left;
      order += "c";
      if (files_left == 1) termination.FatalError(error::kDiskFull);
    }
  });
  termination.AddRestoringAction([&] { order += "r1"; });
  termination.AddRestoringAction([&] { order += "r2"; });
  // The run began as a normal end, but the error raised while closing decides the exit code.
  EXPECT_EQ(Run([&] { termination.EndProgram(); }), error::kDiskFull);
  // Restoring actions wait until the closing action has run to its end, and then run in the order
  // they were added.
  EXPECT_EQ(order, "ccr1r2");
  // The test sets no code position, so the report shows the address that applies without one.
  EXPECT_EQ(Out(), "\r\nDisk full in module LOPSHEAR at address 1000:0F80\r\n");
}

struct StartupCase {
  const char* name;
  int major;
  int minor;
  std::uint32_t data_area;
  // Pairs of error and largest block, handed out in order to successive resize requests. With no
  // pairs queued, the simulation answers by itself.
  std::vector<std::pair<int, std::uint32_t>> resize_answers;
  std::string written;  // empty: nothing written
  bool passes;
};

class StartupTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupTest, ChecksVersionAndMemory) {
  const StartupCase& c = GetParam();
  sim::NullFiles files;
  sim::SimMachine machine(80, 25, files);
  machine.sim_streams().SetStdoutConsole(false);
  machine.sim_process().SetVersion(c.major, c.minor);
  machine.sim_process().SetDataArea(c.data_area);
  // The answers must be queued before StartupChecks, which makes the resize requests.
  for (auto [error, largest] : c.resize_answers) machine.sim_process().QueueResizeAnswer(error, largest);
  Termination termination(machine);
  // Finish is called only when the checks end the run, so a passing case keeps this value.
  int status = kExitNormal;
  bool passed = false;
  try {
    termination.StartupChecks();
    passed = true;
  } catch (const RunEnd& end) {
    status = termination.Finish(end);
  }
  EXPECT_EQ(passed, c.passes);
  if (!c.passes) {
    EXPECT_EQ(status, kExitShortForm);
  }
  EXPECT_EQ(machine.sim_streams().stdout_bytes(), c.written);
}

// The memory rows follow two requests. The first must be refused with 8 and a largest size: being
// granted (0) or answered with 7 is an arena error, and 9 reports a corrupt far heap. After {8,
// 100} a second request follows, and only there does 0 pass; another 8 is an arena error and 9 is
// again a corrupt heap. The version rows put the limit between 2.0, which is refused, and 2.10,
// which passes.
INSTANTIATE_TEST_SUITE_P(
    Table, StartupTest,
    ::testing::Values(
        StartupCase{"v1", 1, 25, 65536, {}, "", false},
        StartupCase{"v2_0", 2, 0, 65536, {}, "\r\nRequires DOS 2.10 or later\r\n", false},
        StartupCase{"v2_10", 2, 10, 65536, {}, "", true},
        StartupCase{"v3_30", 3, 30, 65536, {}, "", true},
        StartupCase{"no_room", 6, 22, 1024, {}, "\r\nOut of memory\r\n", false},
        StartupCase{"all_granted", 6, 22, 65536, {{0, 0}}, "\r\nDOS memory-arena error\r\n", false},
        StartupCase{"chain_destroyed", 6, 22, 65536, {{7, 0}}, "\r\nDOS memory-arena error\r\n", false},
        StartupCase{"first_odd", 6, 22, 65536, {{9, 0}}, "\r\nFar heap corrupt\r\n", false},
        StartupCase{"second_short", 6, 22, 65536, {{8, 100}, {8, 90}}, "\r\nDOS memory-arena error\r\n", false},
        StartupCase{"second_odd", 6, 22, 65536, {{8, 100}, {9, 0}}, "\r\nFar heap corrupt\r\n", false},
        StartupCase{"second_granted", 6, 22, 65536, {{8, 100}, {0, 0}}, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleFlags, OnlyConsoleCharacterDevicesCount) {
  sim::NullFiles files;
  sim::SimMachine machine(80, 25, files);
  // Only standard input is switched. Standard output keeps the simulation's starting state, the
  // console, so the two flags are seen to be independent.
  machine.sim_streams().SetStdinConsole(false);
  Termination termination(machine);
  termination.StartupChecks();
  EXPECT_FALSE(termination.StdinIsConsole());
  EXPECT_TRUE(termination.StdoutIsConsole());
}

}  // namespace
}  // namespace lopshear::fatal
