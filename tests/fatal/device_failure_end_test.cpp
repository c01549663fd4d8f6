/*
 * Runs small steps through EndOnDeviceFailure and checks the three ways out: a result is handed
 * back, a DeviceFailure becomes a reported end of the run with the same code, and a RunEnd passes
 * through as it is.
 */
#include "fatal/device_failure_end.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/sim/null_files.h"
#include "tests/sim/sim_machine.h"

namespace lopshear::fatal {
namespace {

struct Rig {
  Rig() {
    // Standard output is taken off the console before the startup checks, and the tests then read
    // the reports as plain bytes from the simulated streams.
    machine.sim_streams().SetStdoutConsole(false);
    termination.StartupChecks();
  }
  sim::NullFiles files;
  sim::SimMachine machine{80, 25, files};
  Termination termination{machine};
};

TEST(EndOnDeviceFailureTest, AStepThatSucceedsGivesItsResult) {
  Rig rig;
  EXPECT_EQ(EndOnDeviceFailure(rig.termination, [] { return 42; }), 42);
  bool ran = false;
  EndOnDeviceFailure(rig.termination, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(rig.machine.sim_streams().stdout_bytes(), "");
}

TEST(EndOnDeviceFailureTest, ADeviceFailureEndsTheRunWithItsCode) {
  Rig rig;
  try {
    // The return type is written out because the body only throws; without it the step would count
    // as one that returns nothing.
    EndOnDeviceFailure(rig.termination, []() -> int { throw DeviceFailure{error::kDiskNotReady}; });
    FAIL() << "the run went on";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.error_code, error::kDiskNotReady);
  }
  EXPECT_NE(rig.machine.sim_streams().stdout_bytes().find("Disk not ready in module LOPSHEAR"),
            std::string::npos)
      << rig.machine.sim_streams().stdout_bytes();
}

// Only device failures are its business: the end of a run raised inside
// the step goes on unchanged, with no second report.
TEST(EndOnDeviceFailureTest, OtherEndsPassThrough) {
  Rig rig;
  try {
    EndOnDeviceFailure(rig.termination, [&] { rig.termination.FatalError(error::kDiskFull); });
    FAIL() << "the run went on";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.error_code, error::kDiskFull);
  }
  const std::string out = rig.machine.sim_streams().stdout_bytes();
  // The whole output is compared, not searched, so a second report would fail the test.
  EXPECT_EQ(out, "\r\nDisk full in module LOPSHEAR at address 1000:0000\r\n");
}

}  // namespace
}  // namespace lopshear::fatal
