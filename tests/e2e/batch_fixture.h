// Unattended runs of the built program on the year-boundary log in a
// scratch folder as drive C:.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/batch_run.h"
#include "tests/e2e/caller_log_fixture.h"
#include "tests/e2e/pty_session.h"

namespace lopshear::e2e {

class LogInScratch : public ::testing::Test {
 protected:
  void SetUp() override {
    log = CallerLog(YearBoundaryEntries());
    scratch.Write("CALLER", log);
  }
  BatchResult Run(std::vector<std::string> arguments, std::string input,
                  std::vector<std::string> environment = {}) {
    return RunInFolder(scratch.path(), std::move(arguments), std::move(input), std::move(environment));
  }

  ScratchDirectory scratch;
  std::string log;
};

}  // namespace lopshear::e2e
