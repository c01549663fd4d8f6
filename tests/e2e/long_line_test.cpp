// A line longer than the 32,766 characters a line may have ends the run
// with error 5 wherever it stands in the log, and the log stays as it was:
// the new log that was begun goes.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/batch_run.h"
#include "tests/e2e/whole_log_fixture.h"

namespace lopshear::e2e {
namespace {

struct LongLineCase {
  const char* name;
  std::string log;
  int status;
  std::string after;  // the log after the run; empty: as it was
};

TEST(LongLine, OverTheLimitEndsTheRunWithTheLogAsItWas) {
  const LogAndTrim around = LogWithEntriesToDrop(200, 2000);
  const std::string dropped = "12-01-92 (09:00) EARLIER CALLER\r\n";
  const std::string kept = "02-01-93 (09:00) LATER CALLER\r\n";
  const std::vector<LongLineCase> cases = {
      {"first line of 32,767", std::string(32767, 'x') + "\r\n" + around.log, 5, ""},
      {"in a dropped entry", dropped + std::string(40000, 'y') + "\r\n" + around.log, 5, ""},
      {"in a kept entry, after much of the new log", around.log + kept + std::string(32767, 'z') + "\r\n", 5, ""},
      {"last line, without a line end", around.log + kept + std::string(32767, 'z'), 5, ""},
      {"a line of exactly 32,766 in a kept entry", around.log + kept + std::string(32766, 'z') + "\r\n", 0,
       around.trimmed + kept + std::string(32766, 'z') + "\r\n"},
  };
  for (const LongLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory folder;
    folder.Write("CALLER", c.log);
    const BatchResult result = RunInFolder(folder.path(), {"C:\\CALLER"}, "01-01-93\n");
    EXPECT_EQ(result.status, c.status) << result.out;
    if (c.status == 5) {
      EXPECT_NE(result.out.find("Illegal function call in module LOPSHEAR"), std::string::npos) << result.out;
    }
    ExpectFileIs(folder, "CALLER", c.after.empty() ? c.log : c.after, "the log expected");
    ExpectFileIs(folder, "CALLER.BAK", c.log, "the whole backup");
    ExpectNoHiddenFile(folder);
  }
}

}  // namespace
}  // namespace lopshear::e2e
