// The byte check and the trim as one pass over the backup, in whole runs on
// the simulated machine: whatever the trim meets, a backup that is not the
// log's beginning is told as such (91) before anything the trim says; a
// failed read is told as the check tells it; a failure of the trim alone is
// told after "Processing Caller Log File...", as the trim tells it. After
// every failure the log and the backup are as they were and the new log's
// file is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "driver/run.h"
#include "fatal/error_codes.h"
#include "tests/sim/aimed_faults.h"
#include "tests/sim/copying_interpreter.h"
#include "tests/sim/sim_machine.h"
#include "trim/text_file.h"
#include "trim/text_files.h"

namespace lopshear {
namespace {

namespace error = fatal::error;
using sim::Fault;

constexpr const char* kLog = "C:\\CALLER";
constexpr const char* kBackup = "C:\\CALLER.BAK";
// The code positions that the reports name: the removal (where the byte
// check is told) and the trim.
constexpr const char* kCheckAddress = "1000:02E4";
constexpr const char* kTrimAddress = "1000:0312";
// The backup's first read is one block; the pieces follow.
constexpr std::size_t kSecondPieceStart = trim::kBlockSize + trim::kPieceSize;

std::string Entry(int number) {
  const char* date = number % 3 == 0 ? "12-31-92" : "01-02-93";
  return std::string(date) + " (12:00) CALLER NUMBER " + std::to_string(number) +
         "\r\n  Node 1   2400 bps\r\n";
}

// Three pieces and a part, entries to drop all through it: an entry is
// about 54 bytes.
constexpr int kEntries = static_cast<int>((3 * trim::kPieceSize + trim::kPieceSize / 2) / 54);

// With a long line, one line after the first entries is longer than the
// trim takes.
std::string Log(bool long_line = false) {
  std::string log;
  for (int number = 0; number < kEntries; ++number) {
    log += Entry(number);
    if (long_line && number == 100) log += std::string(trim::kLongestLine + 1, 'x') + "\r\n";
  }
  return log;
}

std::string Trimmed(const std::string& log) {
  std::string kept;
  for (int number = 0; number < kEntries; ++number)
    if (number % 3 != 0) kept += Entry(number);
  EXPECT_GT(log.size(), kept.size());
  return kept;
}

std::string Flipped(std::string text, const std::vector<std::size_t>& offsets) {
  for (const std::size_t offset : offsets) text[offset] = text[offset] == '#' ? '%' : '#';
  return text;
}

Fault ReadFault() { return sim::CriticalFault(platform::critical_error::kReadFault); }
Fault WriteFault() { return sim::CriticalFault(platform::critical_error::kWriteFault); }
Fault Refused() { return sim::DosFault(platform::dos_error::kAccessDenied); }
Fault FullDisk() { return sim::ShortWrite(); }

struct AimedRead {
  const char* path;
  std::size_t nth;  // from the start of the pass
  Fault fault;
};

struct AimedWrite {
  std::size_t nth;  // of the new log
  Fault fault;
};

struct Outcome {
  int status = -1;
  std::string out;
  std::string log;
  std::string backup;
  std::size_t files_beside = 0;
  std::size_t open_handles = 0;
  std::size_t new_log_writes = 0;
  std::size_t largest_read = 0;
  bool renamed = false;
};

struct PassSetup {
  std::string log;
  std::optional<std::string> backup_at_pass;  // what the backup holds when the pass begins
  std::vector<AimedRead> reads;
  std::vector<AimedWrite> writes;
  std::string appended_at_pass = "";  // what a board adds to the log as the pass begins
};

Outcome RunOnce(const PassSetup& setup) {
  sim::AimedFaultFiles files;
  files.AddFile(kLog, setup.log);
  if (setup.backup_at_pass) files.ChangeWhenNewLogIsMade(kBackup, *setup.backup_at_pass);
  if (!setup.appended_at_pass.empty()) files.AppendWhenNewLogIsMade(kLog, setup.appended_at_pass);
  for (const AimedRead& read : setup.reads) files.FailRead(read.path, read.nth, read.fault);
  for (const AimedWrite& write : setup.writes) files.FailNewLogWrite(write.nth, write.fault);
  sim::SimMachine machine(80, 25, files);
  machine.sim_streams().SetStdinConsole(false);
  machine.sim_streams().SetStdoutConsole(false);
  machine.sim_streams().SetStdin("01-01-93\n");
  machine.sim_process().SetTail(kLog);
  machine.sim_process().SetEnvironment({"COMSPEC=Z:\\COMMAND.COM"});
  machine.sim_process().SetExecuteHandler(sim::CopyingInterpreter(files));

  Outcome outcome;
  outcome.status = driver::Run(machine);
  outcome.out = machine.sim_streams().stdout_bytes();
  outcome.log = files.Content(kLog);
  outcome.backup = files.Exists(kBackup) ? files.Content(kBackup) : "(none)";
  outcome.files_beside = files.FilesBeside();
  outcome.open_handles = files.OpenHandles();
  outcome.new_log_writes = files.new_log_writes();
  for (const std::size_t asked : files.read_requests())
    outcome.largest_read = std::max(outcome.largest_read, asked);
  for (const std::string& event : files.events())
    if (event.rfind("replace ", 0) == 0) outcome.renamed = true;
  return outcome;
}

std::string Report(fatal::ErrorCode code, const char* address) {
  return "\r\n" + std::string(fatal::MessageText(code)) + " in module LOPSHEAR at address " +
         address + "\r\n";
}

const std::string kProcessing = "Processing Caller Log File...\r\n";
const std::string kLopsheared = "Caller Log Lopsheared.\r\n";

// Who tells the run's end: the byte check (right after the prompt), or the
// trim (after its first line).
enum class Told { kByTheCheck, kByTheTrim };

class FusedPass : public ::testing::Test {
 protected:
  // The clean run: what standard output holds up to the trim's first line.
  void SetUp() override {
    const Outcome clean = RunOnce({Log(), {}, {}, {}});
    ASSERT_EQ(clean.status, 0) << clean.out;
    ASSERT_EQ(clean.log, Trimmed(Log()));
    ASSERT_EQ(clean.backup, Log());
    // The files are read in pieces, never whole: the shape check before
    // the copy in windows of 1 MiB, the trim in pieces of 256 KiB.
    EXPECT_LE(clean.largest_read, 1024 * 1024u);
    const std::size_t trim_text = clean.out.find(kProcessing);
    ASSERT_NE(trim_text, std::string::npos) << clean.out;
    before_the_trim_ = clean.out.substr(0, trim_text);
    ASSERT_EQ(clean.out, before_the_trim_ + kProcessing + kLopsheared);
  }

  std::string before_the_trim_;
};

TEST_F(FusedPass, EveryFailureIsToldByItsOwnerAndLeavesTheLogAndTheBackup) {
  struct Case {
    const char* name;
    PassSetup setup;
    fatal::ErrorCode code;
    Told told;
  };
  const std::string log = Log();
  const std::string long_line_log = Log(true);
  const std::size_t end = log.size() - 1;
  const std::size_t middle = log.size() / 2;
  const std::vector<Case> cases = {
      // The backup is not the log's beginning.
      {"a byte differs at the start", {log, Flipped(log, {0}), {}, {}}, error::kBackupDiffers,
       Told::kByTheCheck},
      {"a byte differs in the middle", {log, Flipped(log, {middle}), {}, {}}, error::kBackupDiffers,
       Told::kByTheCheck},
      {"the last byte differs", {log, Flipped(log, {end}), {}, {}}, error::kBackupDiffers,
       Told::kByTheCheck},
      {"a piece's last byte differs", {log, Flipped(log, {kSecondPieceStart - 1}), {}, {}},
       error::kBackupDiffers, Told::kByTheCheck},
      {"a piece's first byte differs", {log, Flipped(log, {kSecondPieceStart}), {}, {}},
       error::kBackupDiffers, Told::kByTheCheck},
      {"bytes differ across a piece boundary",
       {log, Flipped(log, {kSecondPieceStart - 1, kSecondPieceStart}), {}, {}},
       error::kBackupDiffers, Told::kByTheCheck},
      {"shorter than the log was at the copy", {log, log.substr(0, log.size() - 1000), {}, {}},
       error::kBackupDiffers, Told::kByTheCheck},
      {"longer than the log", {log, log + "01-05-93 (12:00) ONE MORE\r\n", {}, {}},
       error::kBackupDiffers, Told::kByTheCheck},
      // The trim fails before the difference, or would after it.
      {"a full disk, then a difference", {log, Flipped(log, {middle}), {}, {{1, FullDisk()}}},
       error::kBackupDiffers, Told::kByTheCheck},
      {"a difference, then a full disk", {log, Flipped(log, {trim::kBlockSize + 100}), {}, {{300, FullDisk()}}},
       error::kBackupDiffers, Told::kByTheCheck},
      {"a write error, then a difference", {log, Flipped(log, {end}), {}, {{1, WriteFault()}}},
       error::kBackupDiffers, Told::kByTheCheck},
      {"a line too long, then a difference",
       {long_line_log, Flipped(long_line_log, {long_line_log.size() - 1}), {}, {}},
       error::kBackupDiffers, Told::kByTheCheck},
      // A read in the pass fails: the check tells it.
      {"the backup unreadable", {log, {}, {{kBackup, 1, ReadFault()}}, {}}, error::kDeviceIoError,
       Told::kByTheCheck},
      {"a read of the backup refused", {log, {}, {{kBackup, 2, Refused()}}, {}},
       error::kPathFileAccessError, Told::kByTheCheck},
      {"the log unreadable", {log, {}, {{kLog, 1, ReadFault()}}, {}}, error::kDeviceIoError,
       Told::kByTheCheck},
      {"a read of the log refused", {log, {}, {{kLog, 0, Refused()}}, {}}, error::kPathFileAccessError,
       Told::kByTheCheck},
      {"a full disk, then the backup unreadable", {log, {}, {{kBackup, 3, ReadFault()}}, {{1, FullDisk()}}},
       error::kDeviceIoError, Told::kByTheCheck},
      // The trim alone fails: it tells it, once the check has passed.
      {"a full disk", {log, {}, {}, {{1, FullDisk()}}}, error::kDiskFull, Told::kByTheTrim},
      {"a write error", {log, {}, {}, {{1, WriteFault()}}}, error::kDeviceFault, Told::kByTheTrim},
      {"a line too long", {long_line_log, {}, {}, {}}, error::kIllegalFunctionCall, Told::kByTheTrim},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = RunOnce(c.setup);
    EXPECT_EQ(outcome.status, c.code);
    const std::string told = c.told == Told::kByTheCheck ? Report(c.code, kCheckAddress)
                                                         : kProcessing + Report(c.code, kTrimAddress);
    EXPECT_EQ(outcome.out, before_the_trim_ + told);
    EXPECT_TRUE(outcome.log == c.setup.log) << "the log changed: " << outcome.log.size() << " bytes";
    const std::string backup = c.setup.backup_at_pass.value_or(c.setup.log);
    EXPECT_TRUE(outcome.backup == backup) << "the backup changed: " << outcome.backup.size() << " bytes";
    EXPECT_FALSE(outcome.renamed);
    EXPECT_EQ(outcome.files_beside, 0u);
    EXPECT_EQ(outcome.open_handles, 0u);
  }
}

// Once the trim has failed it writes nothing more, while the check still
// reads the backup to its end.
TEST_F(FusedPass, AfterTheTrimFailsNothingMoreIsWrittenButTheBackupIsStillCompared) {
  const std::string log = Log();
  const Outcome full = RunOnce({log, {}, {}, {{1, FullDisk()}}});
  EXPECT_EQ(full.status, error::kDiskFull);
  EXPECT_EQ(full.new_log_writes, 2u) << "writes after the failed one";
  // The same full disk with the backup's last byte changed: only a check
  // that read on to the end can tell.
  const Outcome differs = RunOnce({log, Flipped(log, {log.size() - 1}), {}, {{1, FullDisk()}}});
  EXPECT_EQ(differs.status, error::kBackupDiffers);
  EXPECT_EQ(differs.new_log_writes, 2u);
}

// A board that appended to the log since the copy: what it added follows at
// the new log's end, read on from the backup's length.
TEST_F(FusedPass, WhatTheLogGainedSinceTheCopyIsCarried) {
  const std::string log = Log();
  const std::string gained = "01-06-93 (08:00) A LATE CALLER\r\n  Node 3   9600 bps\r\n";
  // The board appends as the pass begins, after the copy and its check.
  const Outcome outcome = RunOnce({log, {}, {}, {}, gained});
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_TRUE(outcome.log == Trimmed(log) + gained);
  EXPECT_TRUE(outcome.backup == log);
  EXPECT_EQ(outcome.out, before_the_trim_ + kProcessing + kLopsheared);
}

}  // namespace
}  // namespace lopshear
