// The byte check hands the backup on in pieces of whatever size is asked
// for, each compared with the log before it is handed on.
#include "backup/byte_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/backup/backup_fixture.h"
#include "tests/sim/numbered_text.h"

namespace lopshear::backup {
namespace {

constexpr const char* kLog = "C:\\CALLER";
constexpr const char* kBackup = "C:\\CALLER.BAK";
constexpr std::size_t kPiece = 128 * 1024;

using sim::NumberedText;

struct Reading {
  std::string handed_on;
  bool passed = false;
  std::optional<int> end;
  std::size_t open_handles = 0;
  // After a check that passed: what the log holds past the backup's bytes.
  std::string log_after;
};

// Reads the backup through the check with requests of the sizes given in
// turn (the last one over and over), then finishes the check. After a check
// that passed, both files are read on, as the run reads the log's late
// bytes. length_at_copy: the log's size by default.
Reading ReadThrough(const std::string& log, const std::string& backup,
                    const std::vector<std::size_t>& sizes,
                    std::optional<std::uint64_t> length_at_copy = std::nullopt) {
  sim::BackupMachine sim;
  sim.files.AddFile(kLog, log);
  sim.files.AddFile(kBackup, backup);
  platform::Files& files = sim.files;
  platform::Handle log_handle = 0;
  platform::Handle backup_handle = 0;
  EXPECT_EQ(files.Open(kLog, platform::OpenAccess::kReadOnly, log_handle), 0);
  EXPECT_EQ(files.Open(kBackup, platform::OpenAccess::kReadOnly, backup_handle), 0);
  Reading reading;
  {
    ByteCheck check(files, backup_handle, log_handle, length_at_copy.value_or(log.size()));
    platform::ByteBuffer buffer;
    for (std::size_t turn = 0;; ++turn) {
      const std::size_t size = sizes[std::min(turn, sizes.size() - 1)];
      if (buffer.size() < size) buffer.resize(size);
      const std::size_t got = check.ReadNext(buffer, size);
      EXPECT_LE(got, size);
      if (got == 0) break;
      reading.handed_on.append(reinterpret_cast<const char*>(buffer.data()), got);
    }
    reading.end = sim.EndCode([&] { check.Finish(sim.termination); });
    reading.passed = check.passed();
    if (reading.passed) {
      std::size_t late = 0;
      if (buffer.size() < log.size()) buffer.resize(log.size());
      EXPECT_EQ(files.Read(log_handle, buffer.data(), buffer.size(), late), 0);
      reading.log_after.assign(reinterpret_cast<const char*>(buffer.data()), late);
      EXPECT_EQ(files.Read(backup_handle, buffer.data(), buffer.size(), late), 0);
      EXPECT_EQ(late, 0u);
    }
    files.Close(log_handle);
    files.Close(backup_handle);
  }
  reading.open_handles = sim.files.OpenHandles();
  return reading;
}

// Also a log that ends where a piece ends.
TEST(ByteCheckTest, PiecesOfAnySizeAreHandedOnInOrder) {
  const std::vector<std::vector<std::size_t>> size_runs = {
      {kPiece},
      {512, kPiece},
      {kPiece, 1000, kPiece, 5, 2 * kPiece},
      {kPiece, kPiece, 100},
  };
  for (const std::size_t length : {5 * kPiece + 777, 4 * kPiece}) {
    const std::string log = NumberedText(length);
    for (const auto& sizes : size_runs) {
      SCOPED_TRACE(testing::Message() << "log of " << length << ", first request " << sizes[0]
                                      << " of " << sizes.size());
      const Reading reading = ReadThrough(log, log, sizes);
      EXPECT_TRUE(reading.handed_on == log) << reading.handed_on.size() << " of " << log.size();
      EXPECT_FALSE(reading.end);
      EXPECT_TRUE(reading.passed);
      EXPECT_EQ(reading.open_handles, 0u);
      EXPECT_EQ(reading.log_after, "");
    }
  }
}

// Nothing from a differing piece on is handed on.
TEST(ByteCheckTest, NothingFromTheDifferingPieceOnIsHandedOn) {
  const std::string log = NumberedText(4 * kPiece);
  for (const std::size_t differs_at : {std::size_t{0}, 2 * kPiece + 10, 4 * kPiece - 1}) {
    SCOPED_TRACE(differs_at);
    std::string backup = log;
    backup[differs_at] = '#';
    const Reading reading = ReadThrough(log, backup, {kPiece, 1000, kPiece});
    EXPECT_LE(reading.handed_on.size(), differs_at);
    EXPECT_TRUE(log.compare(0, reading.handed_on.size(), reading.handed_on) == 0);
    EXPECT_EQ(reading.end, fatal::error::kBackupDiffers);
    EXPECT_FALSE(reading.passed);
  }
}

// A log that has become shorter than it was at the copy is not the
// backup's beginning; nor is a backup shorter than the log was when the
// copy began, though the log's beginning.
TEST(ByteCheckTest, ALogShorterThanAtTheCopyIsNotTheBackupsBeginning) {
  const std::string backup = NumberedText(6 * kPiece);
  const std::string log = backup.substr(0, 2 * kPiece + kPiece / 2);
  const Reading reading = ReadThrough(log, backup, {kPiece}, backup.size());
  EXPECT_LE(reading.handed_on.size(), log.size());
  EXPECT_EQ(reading.end, fatal::error::kBackupDiffers);
  EXPECT_FALSE(reading.passed);

  const Reading stopped_short = ReadThrough(backup, log, {kPiece}, backup.size());
  EXPECT_EQ(stopped_short.end, fatal::error::kBackupDiffers);
  EXPECT_FALSE(stopped_short.passed);
}

// A log that has only grown since the copy passes, and its read position
// lies right after the backup's bytes: what it gained is read next.
TEST(ByteCheckTest, ALogThatGrewPassesWithItsGainLeftToRead) {
  const std::string backup = NumberedText(3 * kPiece + 5);
  const std::string gained = "04-14-93 (10:00) A LATE CALLER\r\n";
  const Reading reading = ReadThrough(backup + gained, backup, {kPiece}, backup.size());
  EXPECT_FALSE(reading.end);
  EXPECT_TRUE(reading.passed);
  EXPECT_TRUE(reading.handed_on == backup);
  EXPECT_EQ(reading.log_after, gained);
}

// A refused read of either file ends the check with 75: the backup's
// first, the log's, and the backup's read that finds its end.
TEST(ByteCheckTest, ARefusedReadIsTheVerdict) {
  const std::string log = NumberedText(3 * kPiece);
  for (const int nth_read : {0, 1, 2}) {
    SCOPED_TRACE(nth_read);
    sim::BackupMachine sim;
    sim.files.AddFile(kLog, log);
    sim.files.AddFile(kBackup, log);
    platform::Files& files = sim.machine.files();
    platform::Handle log_handle = 0;
    platform::Handle backup_handle = 0;
    ASSERT_EQ(files.Open(kLog, platform::OpenAccess::kReadOnly, log_handle), 0);
    ASSERT_EQ(files.Open(kBackup, platform::OpenAccess::kReadOnly, backup_handle), 0);
    sim.machine.faults().FailCallOfKind(sim::FileCall::kRead, nth_read,
                                        sim::DosFault(platform::dos_error::kAccessDenied));
    ByteCheck check(files, backup_handle, log_handle, log.size());
    EXPECT_EQ(sim.EndCode([&] { check.Finish(sim.termination); }), fatal::error::kPathFileAccessError);
    EXPECT_FALSE(check.passed());
    files.Close(log_handle);
    files.Close(backup_handle);
  }
}

}  // namespace
}  // namespace lopshear::backup
