// The reason line names what really failed, read back from standard error
// of runs in which strace makes one system call of the program fail: a
// commit once the new log has the log's name, and a look at the log right
// before the rename.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/batch_run.h"
#include "tests/e2e/whole_log_fixture.h"

namespace lopshear::e2e {
namespace {

const char kStrace[] = "/usr/bin/strace";

class FailureReasons : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StraceWorks()) GTEST_SKIP() << "strace cannot tamper with the run here";
  }

  // A run on a fresh copy of the log, without a backup, under strace with
  // the given -e arguments, its trace of the program's calls kept.
  BatchResult Traced(const std::vector<std::string>& expressions) {
    folder.Write("CALLER", log.log);
    unlink(folder.File("CALLER.BAK").c_str());
    BatchOptions options;
    options.program = kStrace;
    options.arguments = {"-f", "-qq", "-o", trace.File("trace")};
    for (const std::string& expression : expressions) {
      options.arguments.push_back("-e");
      options.arguments.push_back(expression);
    }
    options.arguments.push_back(ProgramPath());
    options.arguments.push_back("C:\\CALLER");
    options.directory = folder.path();
    options.input = "01-01-93\n";
    // The leak checker of a sanitized build cannot run under a tracer.
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    options.unset = {"COMSPEC", "LOPSHEAR_DRIVES"};
    return RunBatch(options);
  }

  // How often the program itself makes the system call before its rename
  // of the new log over the log, in a run that nothing disturbs. strace
  // counts an injection's calls for each process from its program's start:
  // the calls before the program's execve are not counted.
  int CallsBeforeTheRename(const std::string& call) {
    const BatchResult clean = Traced({"trace=" + call + ",rename,execve"});
    EXPECT_EQ(clean.status, 0) << clean.out;
    std::istringstream lines(trace.Read("trace"));
    std::string line;
    std::string program;
    int calls = 0;
    while (std::getline(lines, line)) {
      const std::string pid = line.substr(0, line.find(' '));
      if (program.empty()) program = pid;
      if (pid != program) continue;
      if (line.find(" execve(") != std::string::npos) calls = 0;
      if (line.find(" rename(") != std::string::npos) return calls;
      if (line.find(" " + call + "(") != std::string::npos) ++calls;
    }
    ADD_FAILURE() << "the program made no rename";
    return 0;
  }

  const LogAndTrim log = LogWithEntriesToDrop(20, 20);
  ScratchDirectory folder;
  ScratchDirectory trace;
};

// The folder's commit that follows the rename fails: the log is already
// the new one, and the reason says so rather than that the log is as it was.
TEST_F(FailureReasons, AFailedCommitAfterTheRenameSaysTheNewLogIsInPlace) {
  struct Case {
    const char* errno_name;
    int status;
    const char* what_to_do;
  };
  const Case cases[] = {{"ENOSPC", 61, "make room on the disk"}, {"EIO", 25, "check the disk"}};
  const int first_after = CallsBeforeTheRename("fsync") + 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errno_name);
    const BatchResult run = Traced({"trace=fsync", "inject=fsync:error=" + std::string(c.errno_name) +
                                                       ":when=" + std::to_string(first_after)});
    EXPECT_EQ(run.status, c.status) << run.out;
    ExpectFileIs(folder, "CALLER", log.trimmed, "the trim");
    ExpectFileIs(folder, "CALLER.BAK", log.log, "the log as it was");
    EXPECT_NE(run.err.find("the new log is in place, CALLER.BAK holds the log as it was"),
              std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.what_to_do), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("the log is as it was"), std::string::npos) << run.err;
  }
}

// An I/O error at any of the looks at the log right before the rename (the
// lookup of its name, the check that it is still the log the run read, the
// look at the file held open) is told as an I/O error, never as another
// program's file at the log's name.
TEST_F(FailureReasons, AnIoErrorAtALookBeforeTheRenameIsNoOtherProgramsFile) {
  const int looks = CallsBeforeTheRename("newfstatat");
  ASSERT_GE(looks, 3);
  bool told_io_error = false;
  for (int call = looks - 2; call <= looks; ++call) {
    SCOPED_TRACE("look " + std::to_string(call) + " of " + std::to_string(looks));
    const BatchResult run =
        Traced({"trace=newfstatat", "inject=newfstatat:error=EIO:when=" + std::to_string(call)});
    const std::string traced = trace.Read("trace");
    const std::size_t injected = traced.find("(INJECTED)");
    ASSERT_NE(injected, std::string::npos) << "strace failed no call";
    const std::string failed_call = traced.substr(traced.rfind('\n', injected) + 1, injected);
    EXPECT_TRUE(failed_call.find("CALLER\"") != std::string::npos ||
                failed_call.find("AT_EMPTY_PATH") != std::string::npos) << failed_call;
    EXPECT_NE(run.status, 95) << run.err;
    told_io_error = told_io_error || run.status != 0;
    EXPECT_EQ(run.err.find("another program"), std::string::npos) << run.err;
    const std::string now = folder.Read("CALLER");
    if (run.status == 0) {
      EXPECT_TRUE(now == log.trimmed) << now.size() << " bytes";
    } else {
      EXPECT_NE(run.err.find("Input/output error"), std::string::npos) << run.err;
      EXPECT_TRUE(now == log.log) << now.size() << " bytes";
    }
    ExpectNoHiddenFile(folder);
  }
  EXPECT_TRUE(told_io_error) << "no failed look reached the run";
}

}  // namespace
}  // namespace lopshear::e2e
