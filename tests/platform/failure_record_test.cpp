/*
 * Follows a failure from the value that describes it to what the caller gets. DosFailure,
 * CriticalFailure and TransferFault build a HostFailure; FailureRecord::Fail keeps its extended
 * error, hands a critical one to the installed handler and returns the DOS error. The record
 * carries state between calls, so the order of the calls in each test matters.
 */
#include "platform/failure_record.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace lopshear::platform {
namespace {

TEST(HostFailure, DosAndCriticalFailures) {
  const HostFailure plain = DosFailure(dos_error::kAccessDenied);
  EXPECT_FALSE(plain.critical);
  EXPECT_EQ(plain.error, dos_error::kAccessDenied);
  EXPECT_EQ(plain.extended_error, dos_error::kAccessDenied);
  // The first argument is what the call returns, the second the finer reason that is kept for
  // later. With one argument both are the same.
  EXPECT_EQ(DosFailure(dos_error::kAccessDenied, dos_error::kSharingViolation).extended_error,
            dos_error::kSharingViolation);

  const HostFailure fault = TransferFault(Transfer::kWrite, true);
  EXPECT_TRUE(fault.critical);
  EXPECT_EQ(fault.error, dos_error::kFailOnCritical);
  EXPECT_EQ(fault.report.error, critical_error::kWriteFault);
  // The error itself only says that a critical error ended the call; which fault it was shows in
  // the extended error, here 29 for a write fault.
  EXPECT_EQ(fault.extended_error, 29);
  EXPECT_TRUE(fault.report.on_disk);
  EXPECT_TRUE(fault.report.block_device);
  const HostFailure device = TransferFault(Transfer::kRead, false);
  EXPECT_EQ(device.report.error, critical_error::kReadFault);
  EXPECT_FALSE(device.report.on_disk);
  EXPECT_FALSE(device.report.block_device);
}

TEST(FailureRecord, KeepsTheExtendedErrorAndTheCause) {
  FailureRecord record;
  EXPECT_EQ(record.Fail(dos_error::kFileNotFound), dos_error::kFileNotFound);
  EXPECT_EQ(record.ExtendedError(), dos_error::kFileNotFound);
  EXPECT_EQ(record.Fail(DosFailure(dos_error::kAccessDenied, dos_error::kSharingViolation)),
            dos_error::kAccessDenied);
  EXPECT_EQ(record.ExtendedError(), dos_error::kSharingViolation);

  // Refuse returns the error like Fail, and also keeps the host path, the reason and the remedy as
  // the cause. It replaces the sharing violation recorded above, as the last check of this test
  // shows.
  EXPECT_EQ(record.Refuse(dos_error::kAccessDenied, "/srv/bbs/CALLER", "a folder", "pick a file"),
            dos_error::kAccessDenied);
  EXPECT_EQ(record.Cause().host_path, "/srv/bbs/CALLER");
  EXPECT_EQ(record.Cause().reason, "a folder");
  EXPECT_EQ(record.Cause().remedy, "pick a file");
  record.ClearCause();
  EXPECT_TRUE(record.Cause().reason.empty());
  // A success leaves the last failure's extended error, as DOS does.
  EXPECT_EQ(record.Succeed(), 0);
  EXPECT_EQ(record.ExtendedError(), dos_error::kAccessDenied);
}

TEST(FailureRecord, DeviceErrorsGoToTheHandler) {
  FailureRecord record;
  // With no handler installed the call fails with 83.
  EXPECT_EQ(record.Fail(CriticalFailure(critical_error::kNotReady, true)), dos_error::kFailOnCritical);
  EXPECT_EQ(record.ExtendedError(), 21);

  CriticalError seen;
  // The handler leaves by an exception, so Fail never returns. The extended error must therefore
  // be stored before the handler runs, or the 19 checked below would be lost.
  record.SetHandler([&seen](const CriticalError& report) {
    seen = report;
    throw std::runtime_error("abort");
  });
  EXPECT_THROW(record.Fail(CriticalFailure(critical_error::kWriteProtected, false)), std::runtime_error);
  EXPECT_EQ(seen.error, critical_error::kWriteProtected);
  EXPECT_FALSE(seen.on_disk);
  EXPECT_EQ(record.ExtendedError(), 19);
  // A plain error never reaches it.
  EXPECT_EQ(record.Fail(DosFailure(dos_error::kDiskFull)), dos_error::kDiskFull);
}

}  // namespace
}  // namespace lopshear::platform
