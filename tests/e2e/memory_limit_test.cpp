// A run under a small address-space limit (`ulimit -v`) either trims the
// log or ends 14 saying that it ran out of memory, with the log as it was;
// it never blames the log's lines.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/batch_run.h"
#include "tests/e2e/whole_log_fixture.h"

namespace lopshear::e2e {
namespace {

constexpr long kMebibyte = 1024 * 1024;

BatchResult RunUnderLimit(const ScratchDirectory& folder, long limit) {
  BatchOptions options;
  options.arguments = {"--before", "01-01-93", "C:\\CALLER"};
  options.directory = folder.path();
  options.unset = {"COMSPEC", "LOPSHEAR_DRIVES"};
  options.address_space_limit = limit;
  return RunBatch(options);
}

TEST(MemoryLimit, TooLittleMemoryIsToldAsMemoryAndLeavesTheLog) {
  const LogAndTrim log = LogWithEntriesToDrop(20, 2000);
  {
    // A sanitized build reserves far more address space than any such limit.
    ScratchDirectory probe;
    probe.Write("CALLER", log.log);
    const BatchResult result = RunUnderLimit(probe, 64 * kMebibyte);
    if (result.err.find("Sanitizer") != std::string::npos || result.status == 127 ||
        result.status >= 128) {
      GTEST_SKIP() << "this build cannot run under a small address-space limit";
    }
  }
  int told_memory = 0;
  int trimmed = 0;
  for (long megabytes = 5; megabytes <= 16; ++megabytes) {
    SCOPED_TRACE(std::to_string(megabytes) + " MiB");
    ScratchDirectory folder;
    folder.Write("CALLER", log.log);
    const BatchResult result = RunUnderLimit(folder, megabytes * kMebibyte);
    // Below some limit the system cannot even load the program.
    if (result.err.find("error while loading shared libraries") != std::string::npos) continue;
    EXPECT_EQ(result.err.find("too long"), std::string::npos) << result.err;
    if (result.status == 0) {
      ++trimmed;
      EXPECT_EQ(folder.Read("CALLER"), log.trimmed);
      continue;
    }
    ++told_memory;
    EXPECT_EQ(result.status, 14) << result.out << result.err;
    EXPECT_NE(result.err.find("(error 14): the program ran out of memory"), std::string::npos)
        << result.err;
    EXPECT_EQ(folder.Read("CALLER"), log.log);
    ExpectNoHiddenFile(folder);
  }
  // The limits reach from too little to enough.
  EXPECT_GT(told_memory, 0);
  EXPECT_GT(trimmed, 0);
}

}  // namespace
}  // namespace lopshear::e2e
