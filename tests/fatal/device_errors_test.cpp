/*
 * Checks how a critical error of a device becomes an error code, and how that code leaves a
 * failing file call. The table test calls the mapping directly. The others plant a fault in the
 * simulated machine and open a file: with the handler installed the open throws DeviceFailure, and
 * with it withdrawn the open returns a DOS error instead.
 */
#include "fatal/device_errors.h"

#include <gtest/gtest.h>

#include "tests/sim/null_files.h"
#include "tests/sim/sim_machine.h"

namespace lopshear::fatal {
namespace {

namespace ce = platform::critical_error;

struct Row {
  int error;
  bool on_disk;
  bool block_device;
  int extended;
  ErrorCode expected;
};

TEST(DeviceErrorCode, FirstMatchingRowDecides) {
  // The order of the rules shows in kNotReady: extended error 33 makes it permission denied, a
  // disk or a block device makes it disk not ready, and with none of these it is a device timeout.
  const Row rows[] = {
      {ce::kDataError, true, true, 32, error::kPermissionDenied},   // sharing violation first
      {ce::kNotReady, true, true, 33, error::kPermissionDenied},    // lock violation first
      {ce::kWriteProtected, true, true, 0, error::kPermissionDenied},
      {ce::kUnknownUnit, true, true, 0, error::kDeviceUnavailable},
      {ce::kOutOfPaper, false, false, 0, error::kOutOfPaper},
      {ce::kWriteFault, true, true, 0, error::kDeviceFault},
      {ce::kNotReady, true, true, 0, error::kDiskNotReady},
      {ce::kNotReady, false, true, 0, error::kDiskNotReady},        // damaged table: block device
      {ce::kUnknownMedia, true, false, 0, error::kDiskMediaError},
      {ce::kNotReady, false, false, 0, error::kDeviceTimeout},
      {ce::kUnknownMedia, false, false, 0, error::kDeviceIoError},
      {ce::kReadFault, true, true, 0, error::kDeviceIoError},
      {ce::kGeneralFailure, false, false, 0, error::kDeviceIoError},
  };
  for (const Row& row : rows) {
    const platform::CriticalError report{row.error, row.on_disk, row.block_device};
    EXPECT_EQ(DeviceErrorCode(report, row.extended), row.expected)
        << "error " << row.error << " disk " << row.on_disk << " ext " << row.extended;
  }
}

class DeviceErrorHandlerTest : public ::testing::Test {
 protected:
  sim::Fault Critical(int error, int extended = 0) {
    sim::Fault fault = sim::CriticalFault(error);
    fault.extended_error = extended;
    return fault;
  }
  int Open() {
    platform::Handle handle = 0;
    return machine.files().Open("C:\\CALLER", platform::OpenAccess::kReadOnly, handle);
  }

  // Each member is built from those above it, so the order of declaration matters: the handler
  // goes first at destruction and the files last.
  sim::NullFiles files;
  sim::SimMachine machine{80, 25, files};
  Termination termination{machine};
  DeviceErrorHandler handler{machine, termination};
};

TEST_F(DeviceErrorHandlerTest, FailingRequestIsAbandonedWithTheCode) {
  handler.Install();
  machine.faults().FailCallOfKind(sim::FileCall::kOpen, 0, Critical(ce::kNotReady));
  try {
    Open();
    FAIL() << "the request completed";
  } catch (const DeviceFailure& failure) {
    EXPECT_EQ(failure.error_code, error::kDiskNotReady);
  }
}

TEST_F(DeviceErrorHandlerTest, ExtendedErrorAskedOnlyFromVersionThree) {
  handler.Install();
  for (int major : {2, 3}) {
    machine.sim_process().SetVersion(major, 10);
    // A fault planted with true as its last argument stays after the call it fails, so the one
    // from the round before is cleared first.
    machine.faults().Clear();
    machine.faults().FailCallOfKind(sim::FileCall::kOpen, 0, Critical(ce::kReadFault, 32), true);
    try {
      Open();
      FAIL();
    } catch (const DeviceFailure& failure) {
      // Both rounds plant extended error 32. Version 3 asks for it and gets the sharing violation;
      // version 2 does not, and the read fault alone gives a device I/O error.
      EXPECT_EQ(failure.error_code, major >= 3 ? error::kPermissionDenied : error::kDeviceIoError);
    }
  }
}

TEST_F(DeviceErrorHandlerTest, WithdrawnHandlerLetsTheCallFail) {
  handler.Install();
  handler.Withdraw();
  machine.faults().FailCallOfKind(sim::FileCall::kOpen, 0, Critical(ce::kNotReady), true);
  EXPECT_EQ(Open(), platform::dos_error::kFailOnCritical);
  handler.Reinstall();
  // The same planted fault fails this open too; only the handler's being back turns the returned
  // error into an exception.
  EXPECT_THROW(Open(), DeviceFailure);
}

TEST_F(DeviceErrorHandlerTest, EndOfRunWithdrawsIt) {
  handler.Install();
  machine.faults().FailCallOfKind(sim::FileCall::kOpen, 0, Critical(ce::kNotReady), true);
  termination.StartupChecks();
  try {
    termination.EndProgram();
  } catch (const RunEnd& end) {
    // Nothing here calls Withdraw: ending the run has to do it, and the open below then returns
    // its error instead of throwing.
    termination.Finish(end);
  }
  EXPECT_EQ(Open(), platform::dos_error::kFailOnCritical);
}

}  // namespace
}  // namespace lopshear::fatal
