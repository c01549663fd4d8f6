// A copy that the bundled interpreter could not finish is told by what
// stopped it, as its return code says, even where the files no longer show
// it: the room comes back once the copy has removed what it wrote, and a
// board's lock may last only a moment.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/caller_log_fixture.h"
#include "tests/reliability/whole_run.h"

namespace lopshear {
namespace {

using sim::FileCall;

struct StoppedCopy {
  const char* name;
  FileCall call;  // the copy's first call of this kind fails
  sim::Fault fault;
  const char* reason;  // what the reason line says
};

TEST(CopyReasons, WhatStoppedTheCopyIsTheReason) {
  namespace ce = platform::critical_error;
  namespace dos_error = platform::dos_error;
  const StoppedCopy cases[] = {
      {"the log locked for a moment", FileCall::kOpen,
       sim::DosFault(dos_error::kAccessDenied, dos_error::kSharingViolation),
       "another program (the board?) held the log locked, so the copy could not read it; run again "
       "when it is done"},
      {"a full disk", FileCall::kWrite, sim::ShortWrite(),
       "the disk filled while the copy wrote the backup of "},
      {"a full disk at the commit", FileCall::kCommit, sim::DosFault(dos_error::kDiskFull),
       "the disk filled while the copy wrote the backup of "},
      {"a read fault", FileCall::kRead, sim::CriticalFault(ce::kReadFault),
       "an I/O error stopped the copy (a read fault); check the disk and run again"},
      {"a write fault", FileCall::kWrite, sim::CriticalFault(ce::kWriteFault),
       "an I/O error stopped the copy (a write fault); check the disk and run again"},
      {"a write-protected disk", FileCall::kWrite, sim::CriticalFault(ce::kWriteProtected),
       "is write-protected, so the copy could not be written"},
      {"a drive not ready", FileCall::kRead, sim::CriticalFault(ce::kNotReady),
       "the log's drive was not ready while it copied; run again"},
  };
  const std::string log = e2e::CallerLog(e2e::YearBoundaryEntries());
  for (const StoppedCopy& c : cases) {
    SCOPED_TRACE(c.name);
    reliability::RunSetup setup;
    setup.log = log;
    setup.failing_copy_kind = c.call;
    setup.fault = c.fault;
    const reliability::Outcome outcome = reliability::RunOnce(setup);
    EXPECT_EQ(outcome.status, 90) << outcome.out;
    ASSERT_EQ(outcome.error_lines.size(), 1u) << outcome.out;
    const std::string& line = outcome.error_lines.front();
    EXPECT_NE(line.find("the copy left no CALLER.BAK; "), std::string::npos) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    EXPECT_EQ(outcome.log, log);
    EXPECT_FALSE(outcome.backup_exists);
  }
}

}  // namespace
}  // namespace lopshear
