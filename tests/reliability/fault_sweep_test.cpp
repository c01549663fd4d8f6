// Whatever file operation fails, the operator's log is never lost: a whole
// run is repeated with each of its file operations failing in turn, for
// every kind of failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "tests/e2e/caller_log_fixture.h"
#include "tests/reliability/whole_run.h"
#include "trim/text_file.h"

namespace lopshear {
namespace {

using reliability::Outcome;
using reliability::RunOnce;
using reliability::RunSetup;
using sim::Fault;

// Whose file calls a sweep fails: the program's, or the backup copy's.
enum class Calls { kProgram, kCopy };

// One unattended run on a scratch copy of the log, with the given file call
// of the program or of the copy failing (none when call is negative).
Outcome RunWithFault(const std::string& original, const std::optional<std::string>& old_backup, long call,
                     const Fault& fault, Calls calls = Calls::kProgram) {
  RunSetup setup;
  setup.log = original;
  setup.backup = old_backup;
  (calls == Calls::kCopy ? setup.failing_copy_call : setup.failing_call) = call;
  setup.fault = fault;
  return RunOnce(setup);
}

using sim::CriticalFault;
using sim::DosFault;
using sim::ShortWrite;

struct FailureKind {
  const char* name;
  Fault fault;
};

const std::vector<FailureKind>& FailureKinds() {
  namespace ce = platform::critical_error;
  static const std::vector<FailureKind> kinds = {
      {"full disk", ShortWrite()},
      {"I/O error", CriticalFault(ce::kReadFault)},
      {"access denied", DosFault(platform::dos_error::kAccessDenied)},
      {"sharing violation", DosFault(platform::dos_error::kAccessDenied,
                                     platform::dos_error::kSharingViolation)},
      {"write-protected", CriticalFault(ce::kWriteProtected)},
      {"drive not ready", CriticalFault(ce::kNotReady)},
      {"no free handle", DosFault(platform::dos_error::kNoHandle)},
      {"disk full at a commit or close", DosFault(platform::dos_error::kDiskFull)},
  };
  return kinds;
}

// The promise: the log's name holds the old log byte for byte, or the
// complete new log with the whole backup beside it; never a part of a log.
// CALLER.BAK is the earlier backup byte for byte (none where there was
// none) or the whole new copy. Nothing of the run stays open or in the
// folder.
void ExpectNothingLost(const Outcome& outcome, const std::string& original,
                       const std::optional<std::string>& old_backup, const std::string& trimmed,
                       const std::string& label) {
  SCOPED_TRACE(label);
  const bool log_intact = outcome.log_exists && outcome.log == original;
  const bool backup_intact = outcome.backup_exists && outcome.backup == original;
  const bool log_is_trim = outcome.log_exists && outcome.log == trimmed;
  EXPECT_TRUE(log_intact || (log_is_trim && backup_intact))
      << outcome.log.size() << " bytes in the log: " << outcome.out;
  const bool old_backup_kept =
      old_backup ? outcome.backup_exists && outcome.backup == *old_backup : !outcome.backup_exists;
  EXPECT_TRUE(old_backup_kept || backup_intact)
      << outcome.backup.size() << " bytes in CALLER.BAK: " << outcome.out;
  EXPECT_EQ(outcome.open_handles, 0u);
  EXPECT_FALSE(outcome.hidden_file_left);
  if (outcome.status == 0) {
    EXPECT_TRUE(backup_intact);
    EXPECT_EQ(outcome.log, trimmed);
  } else {
    EXPECT_TRUE(reliability::EndsWithReport(outcome.out)) << outcome.out;
  }
}

// A log to sweep, what its trim keeps, and the CALLER.BAK that an earlier
// run left, when there is one.
struct SweptLog {
  const char* name;
  std::string original;
  std::string trimmed;
  std::optional<std::string> old_backup;
  // The least number of reads a clean run makes.
  std::size_t least_reads = 1;
};

// What an earlier run backed up: another log, longer than this one.
std::string EarlierBackup() {
  std::vector<e2e::LogEntry> entries = e2e::YearBoundaryEntries();
  entries.insert(entries.begin(), 3, {"11-30-92", {"Node 2   9600 bps", "A caller the last trim dropped"}});
  return e2e::CallerLog(entries);
}

SweptLog FewEntries(std::optional<std::string> old_backup) {
  return {old_backup ? "a log of a few entries over an earlier backup" : "a log of a few entries",
          e2e::CallerLog(e2e::YearBoundaryEntries()), e2e::Trimmed(e2e::YearBoundaryEntries(), 2),
          std::move(old_backup)};
}

// A log of several of the pass's windows, so that each window of the
// backup and of the log is a read of the run: old entries of long lines
// over most of it (few lines for the many bytes), the kept entries at its
// end, so that the new log stays small.
SweptLog SeveralWindows() {
  std::string old_entries;
  while (old_entries.size() < 2 * trim::kPieceSize + trim::kPieceSize / 2)
    old_entries += "12-31-92 (10:15) OLD CALLER\r\n" + std::string(4000, 'x') + "\r\n";
  std::vector<e2e::LogEntry> kept;
  for (const e2e::LogEntry& entry : e2e::YearBoundaryEntries()) {
    if (entry.date.ends_with("93")) kept.push_back(entry);
  }
  // The separator before the first kept date line goes with the old entry.
  const std::string kept_part = e2e::CallerLog(kept);
  return {"a log of several windows", old_entries + kept_part, kept_part.substr(64), std::nullopt, 8};
}

// Runs the sweep over every file call of a clean run of the log, each
// failing in turn with every kind of failure.
void SweepEveryCall(const SweptLog& swept) {
  SCOPED_TRACE(swept.name);
  const Outcome clean = RunWithFault(swept.original, swept.old_backup, -1, Fault{});
  ASSERT_EQ(clean.status, 0) << clean.out;
  ASSERT_TRUE(clean.log == swept.trimmed) << clean.log.size() << " bytes, not " << swept.trimmed.size();
  ASSERT_GT(clean.file_calls, 0u);
  EXPECT_EQ(clean.open_handles, 0u);
  EXPECT_FALSE(clean.hidden_file_left);
  // The sweep fails each step of the replacement too, and every read.
  for (const sim::FileCall kind : {sim::FileCall::kClaimFolder, sim::FileCall::kCreateBeside,
                                   sim::FileCall::kReplaceWith, sim::FileCall::kLetWaitersIn}) {
    EXPECT_NE(std::find(clean.call_kinds.begin(), clean.call_kinds.end(), kind), clean.call_kinds.end())
        << "a call of kind " << static_cast<int>(kind) << " is not made";
  }
  const auto reads = std::count(clean.call_kinds.begin(), clean.call_kinds.end(), sim::FileCall::kRead);
  EXPECT_GE(static_cast<std::size_t>(reads), swept.least_reads);

  std::size_t cases = 0;
  std::size_t failed_runs = 0;
  for (const FailureKind& kind : FailureKinds()) {
    for (std::size_t call = 0; call < clean.file_calls; ++call) {
      const Outcome outcome = RunWithFault(swept.original, swept.old_backup, static_cast<long>(call), kind.fault);
      ExpectNothingLost(outcome, swept.original, swept.old_backup, swept.trimmed,
                        std::string(kind.name) + " at file call " + std::to_string(call));
      ++cases;
      if (outcome.status != 0) ++failed_runs;
    }
  }
  std::printf("fault sweep, %s: %zu cases (%zu file calls, %zd reads, x %zu kinds), %zu ended in a report\n",
              swept.name, cases, clean.file_calls, static_cast<std::ptrdiff_t>(reads),
              FailureKinds().size(), failed_runs);
  EXPECT_GT(failed_runs, 0u);
}

TEST(FaultSweep, EveryFileOperationFailingOfEveryKindLosesNothing) {
  SweepEveryCall(FewEntries(std::nullopt));
  SweepEveryCall(FewEntries(EarlierBackup()));
}

TEST(FaultSweep, EveryFileOperationOfALogOfSeveralWindowsFailing) { SweepEveryCall(SeveralWindows()); }

// The copy's own file calls fail in turn: a copy that fails at any of them
// leaves the earlier CALLER.BAK as it was (or none), and the run then ends
// in a report with the log as it was.
TEST(FaultSweep, EveryFileOperationOfTheCopyFailingLeavesTheEarlierBackup) {
  for (const SweptLog& swept : {FewEntries(std::nullopt), FewEntries(EarlierBackup()), SeveralWindows()}) {
    SCOPED_TRACE(swept.name);
    const Outcome clean = RunWithFault(swept.original, swept.old_backup, -1, Fault{}, Calls::kCopy);
    ASSERT_EQ(clean.status, 0) << clean.out;
    ASSERT_GT(clean.copy_calls, 0u);
    std::size_t backups_kept = 0;
    for (const FailureKind& kind : FailureKinds()) {
      for (std::size_t call = 0; call < clean.copy_calls; ++call) {
        const Outcome outcome =
            RunWithFault(swept.original, swept.old_backup, static_cast<long>(call), kind.fault, Calls::kCopy);
        ExpectNothingLost(outcome, swept.original, swept.old_backup, swept.trimmed,
                          std::string(kind.name) + " at the copy's file call " + std::to_string(call));
        if (outcome.status != 0) ++backups_kept;
      }
    }
    std::printf("copy fault sweep, %s: %zu file calls x %zu kinds, %zu ended in a report\n", swept.name,
                clean.copy_calls, FailureKinds().size(), backups_kept);
    EXPECT_GT(backups_kept, 0u);
  }
}

}  // namespace
}  // namespace lopshear
