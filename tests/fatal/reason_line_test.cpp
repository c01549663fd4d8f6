/*
 * Checks the single line on standard error that tells why a run ended. The first test builds lines
 * directly from a report name and a host cause. The others end a simulated run by a fatal error, a
 * break or the short form, and read the lines the machine collected; the cause comes from a source
 * the test sets before the end.
 */
#include "fatal/reason_line.h"

#include <gtest/gtest.h>

#include <string>

#include "fatal/termination.h"
#include "tests/sim/null_files.h"
#include "tests/sim/sim_machine.h"

namespace lopshear::fatal {
namespace {

TEST(ReasonLineTest, KnownPartsInOrderEmptyPartsLeftOut) {
  struct Case {
    platform::HostCause cause;
    std::string line;
  };
  // A colon leads into the cause and a semicolon sets the remedy off from what stands before it,
  // but a part standing first gets the colon, whatever it is. Control characters in a path turn
  // into question marks, so a newline in a name cannot break the line in two.
  const Case cases[] = {
      {{"/srv/bbs/CALLER", "No such file or directory", "check the log's path"},
       "lopshear: File not found (error 53): '/srv/bbs/CALLER': No such file or directory; "
       "check the log's path"},
      {{"", "", "check the log's path"}, "lopshear: File not found (error 53): check the log's path"},
      {{"", "Permission denied", ""}, "lopshear: File not found (error 53): Permission denied"},
      {{"/x", "", "do this"}, "lopshear: File not found (error 53): '/x'; do this"},
      {{}, "lopshear: File not found (error 53)"},
      {{"/a\nb\x1b[2J", "", ""}, "lopshear: File not found (error 53): '/a?b?[2J'"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReasonLine(ReportName(53), c.cause), c.line);
  // A number with no text of its own still gets a name, with the number in it.
  EXPECT_EQ(ReportName(200), "Unprintable error (error 200)");
}

class ReasonLinesOfARun : public ::testing::Test {
 protected:
  // Ends are thrown as RunEnd, and Finish completes them as the program would. A body that returns
  // normally is not finished, so the tests count the lines afterwards.
  template <typename Body>
  void RunToEnd(Body body) {
    try {
      body();
    } catch (const RunEnd& end) {
      termination.Finish(end);
    }
  }
  const std::vector<std::string>& Lines() { return machine.sim_streams().stderr_lines(); }

  sim::NullFiles files;
  sim::SimMachine machine{80, 25, files};
  Termination termination{machine};
};

TEST_F(ReasonLinesOfARun, FollowEveryKindOfReportWhenOutputIsRedirected) {
  machine.sim_streams().SetStdoutConsole(false);
  termination.StartupChecks();
  std::uint16_t offset_seen = 0;
  termination.SetCauseSource([&](ErrorCode code, std::uint16_t offset) {
    offset_seen = offset;
    return platform::HostCause{"/srv/CALLER", "reason " + std::to_string(code), "remedy"};
  });
  // The offset set here is what the cause source receives, so a cause can depend on where in the
  // program the error arose.
  termination.SetCodePosition(0x1000, 0x0116);
  RunToEnd([&] { termination.FatalError(error::kDiskFull); });
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0], "lopshear: Disk full (error 61): '/srv/CALLER': reason 61; remedy");
  EXPECT_EQ(offset_seen, 0x0116);
}

TEST_F(ReasonLinesOfARun, BreakAndShortFormHaveTheirOwn) {
  machine.sim_streams().SetStdoutConsole(false);
  termination.StartupChecks();
  RunToEnd([&] { termination.BreakRun(); });
  // A second Termination stands in for another run on the same machine, whose streams keep the
  // lines of both. Its end is caught without Finish, so the short form must have written its line
  // before throwing.
  Termination short_form(machine);
  try {
    short_form.ShortFormEnd("DOS memory-arena error");
  } catch (const RunEnd&) {
  }
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_TRUE(Lines()[0].starts_with("lopshear: *Break*: ")) << Lines()[0];
  EXPECT_TRUE(Lines()[1].starts_with("lopshear: DOS memory-arena error: ")) << Lines()[1];
}

// The host decides where the line goes and when; the run gives it always.
TEST_F(ReasonLinesOfARun, AlsoWhileOutputIsTheConsole) {
  termination.StartupChecks();
  termination.SetCauseSource([](ErrorCode, std::uint16_t) { return platform::HostCause{}; });
  RunToEnd([&] { termination.FatalError(error::kDiskFull); });
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0], "lopshear: Disk full (error 61)");
}

TEST_F(ReasonLinesOfARun, ACauseThatFailsItselfIsLeftOut) {
  machine.sim_streams().SetStdoutConsole(false);
  termination.StartupChecks();
  // FatalError throws out of the source while the first error is still being reported. The line
  // then goes without a cause, and the first error keeps both the report and the exit status, 61.
  termination.SetCauseSource([&](ErrorCode, std::uint16_t) -> platform::HostCause {
    termination.FatalError(error::kDeviceIoError);
  });
  RunToEnd([&] { termination.FatalError(error::kDiskFull); });
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0], "lopshear: Disk full (error 61)");
  EXPECT_EQ(termination.ExitStatus(), error::kDiskFull);
  const std::string& out = machine.sim_streams().stdout_bytes();
  EXPECT_EQ(out.find("Device I/O error"), std::string::npos) << "no second report: " << out;
}

}  // namespace
}  // namespace lopshear::fatal
