// The log survives what the host does to a run: signals while the new log
// is written, a board appending while the prompt waits, a removed
// directory, an interpreter that is killed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "tests/e2e/batch_run.h"
#include "tests/e2e/caller_log_fixture.h"
#include "tests/e2e/expected_screens.h"
#include "tests/e2e/locking_board.h"
#include "tests/e2e/pty_session.h"

namespace lopshear::e2e {
namespace {

SessionOptions Interactive(const ScratchDirectory& scratch, std::vector<std::string> arguments,
                           std::vector<std::string> environment = {}) {
  SessionOptions options;
  options.arguments = std::move(arguments);
  options.directory = scratch.path();
  options.environment = std::move(environment);
  options.environment.push_back("LOPSHEAR_DRIVES=");
  return options;
}

// Whether a new log that a run made beside the log is still there.
bool NewLogLeftBeside(const ScratchDirectory& scratch) {
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    if (entry.path().filename().string().starts_with(".lopshear-")) return true;
  }
  return false;
}

// The size of the new log beside the log, 0 while there is none.
std::uintmax_t NewLogSize(const ScratchDirectory& scratch) {
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    std::error_code gone;
    if (entry.path().filename().string().starts_with(".lopshear-")) return entry.file_size(gone);
  }
  return 0;
}

class SignalWhileWriting : public ::testing::TestWithParam<int> {};

TEST_P(SignalWhileWriting, BackupWholeLogABeginningTerminalBack) {
  ScratchDirectory scratch;
  const std::string log = LogKeptWhole(400000);  // about 40 MB
  scratch.Write("CALLER", log);
  PtySession session(Interactive(scratch, {"C:\\CALLER"}));
  ASSERT_TRUE(session.WaitForText(kPromptRow, 60000)) << session.ScreenText();
  session.Send("01-01-93\r");
  ASSERT_TRUE(session.WaitForText("Processing Caller Log File...", 60000));
  session.Signal(GetParam());
  const int status = session.WaitForExit(60000);
  EXPECT_TRUE(status == 128 + GetParam() || status == 0) << status;
  EXPECT_TRUE(session.TerminalRestored());
  EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
  // The new log goes with the run; the log is as it was, or the trim (which
  // keeps every byte here) when the signal came too late.
  EXPECT_TRUE(scratch.Read("CALLER") == log);
  EXPECT_FALSE(NewLogLeftBeside(scratch));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileWriting, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGHUP"; });

TEST(BusyBoard, EntryAppendedWhileThePromptWaitsIsNotLost) {
  ScratchDirectory scratch;
  const std::string log = CallerLog(YearBoundaryEntries());
  scratch.Write("CALLER", log);
  PtySession session(Interactive(scratch, {"C:\\CALLER"}));
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
  const std::string appended = Pad("04-14-93 (08:01) LATE CALLER (ANYWHERE, ST)") + "\r\n";
  {
    std::ofstream board(scratch.File("CALLER"), std::ios::binary | std::ios::app);
    board << appended;
  }
  session.Send("01-01-93\r");
  EXPECT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  // The entry follows the trim as the board wrote it.
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(YearBoundaryEntries(), 2) + appended);
  EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
}

TEST(BusyBoard, EntriesAppendedWhileTheLogIsRewrittenAreNotLost) {
  ScratchDirectory scratch;
  const std::string log = LogKeptWhole(200000);  // about 20 MB
  scratch.Write("CALLER", log);
  std::vector<std::string> lines;
  std::string appended;
  for (int i = 0; i < 20; ++i) {
    lines.push_back("12-31-93 (23:" + std::to_string(10 + i) + ") BOARD LINE " + std::to_string(i) + "\r\n");
    appended += lines.back();
  }
  PtySession session(Interactive(scratch, {"C:\\CALLER"}));
  ASSERT_TRUE(session.WaitForText(kPromptRow, 60000)) << session.ScreenText();
  session.Send("01-01-93\r");
  // The board starts writing once the new log beside the log has its
  // first blocks.
  for (int i = 0; i < 20000 && NewLogSize(scratch) == 0; ++i) usleep(1000);
  LockingBoard board(scratch.File("CALLER"), lines);
  const pid_t pid = board.Start();
  EXPECT_EQ(session.WaitForExit(120000), 0) << session.ScreenText();
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
  EXPECT_EQ(scratch.Read("CALLER"), log + appended);
}

TEST(RemovedDirectory, RemovalWhileThePromptWaitsEndsInAReport) {
  ScratchDirectory scratch;
  std::filesystem::create_directory(scratch.File("MAIN"));
  const std::string log = CallerLog(YearBoundaryEntries());
  scratch.Write("MAIN/CALLER", log);
  PtySession session(Interactive(scratch, {"C:\\MAIN\\CALLER"}));
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
  std::filesystem::remove_all(scratch.File("MAIN"));
  session.Send("01-01-93\r");
  ASSERT_TRUE(session.WaitForText("Hit any key to return to system")) << session.ScreenText();
  EXPECT_NE(session.ScreenText().find(" in module LOPSHEAR at address "), std::string::npos);
  const int status = session.PressKeyUntilExit();
  EXPECT_NE(status, 0);
  EXPECT_LT(status, 128);
  EXPECT_TRUE(session.TerminalRestored());
}

TEST(KilledInterpreter, NoBackupMeansTheLogStays) {
  ScratchDirectory scratch;
  const std::string log = CallerLog(YearBoundaryEntries());
  scratch.Write("CALLER", log);
  scratch.Write("KILLED.COM", "#!/bin/sh\nkill -9 $$\n");
  chmod(scratch.File("KILLED.COM").c_str(), 0755);
  BatchOptions options;
  options.arguments = {"C:\\CALLER"};
  options.directory = scratch.path();
  options.input = "01-01-93\n";
  options.environment = {"COMSPEC=C:\\KILLED.COM"};
  options.unset = {"LOPSHEAR_DRIVES"};
  const BatchResult result = RunBatch(options);
  EXPECT_EQ(result.status, 90) << result.out;
  EXPECT_NE(result.out.find("Backup not made, log kept"), std::string::npos) << result.out;
  EXPECT_EQ(scratch.Read("CALLER"), log);
}

}  // namespace
}  // namespace lopshear::e2e
