// The byte check hands the backup on in pieces of whatever size is asked
// for, each compared before it is handed on, whether the reads it starts
// ahead are made at their start or at their finish.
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
  std::size_t broken_read_contracts = 0;
};

// Reads the backup through the check with requests of the sizes given in
// turn (the last one over and over), then finishes the check. A check that
// passed leaves no read under way: both files are read on after it, as the
// run reads the log's late bytes. length_at_copy: the log's size by default.
Reading ReadThrough(const std::string& log, const std::string& backup,
                    const std::vector<std::size_t>& sizes, bool reads_when_started,
                    std::optional<std::uint64_t> length_at_copy = std::nullopt) {
  sim::BackupMachine sim;
  if (reads_when_started) sim.files.MakeReadsWhenStarted();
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
      EXPECT_EQ(files.Read(log_handle, buffer.data(), buffer.size(), late), 0);
      EXPECT_EQ(files.Read(backup_handle, buffer.data(), buffer.size(), late), 0);
    }
    files.Close(log_handle);
    files.Close(backup_handle);
  }
  reading.open_handles = sim.files.OpenHandles();
  reading.broken_read_contracts = sim.files.broken_read_contracts();
  return reading;
}

// Also a log that ends where a piece ends, with pieces read ahead past it.
TEST(ByteCheckTest, PiecesOfAnySizeAreHandedOnInOrder) {
  const std::vector<std::vector<std::size_t>> size_runs = {
      {kPiece},
      {512, kPiece},
      {kPiece, 1000, kPiece, 5, 2 * kPiece},
      {kPiece, kPiece, 100},
  };
  for (const std::size_t length : {5 * kPiece + 777, 4 * kPiece}) {
    const std::string log = NumberedText(length);
    for (const bool reads_when_started : {false, true}) {
      for (const auto& sizes : size_runs) {
        SCOPED_TRACE(testing::Message() << "log of " << length << ", reads made at their "
                                        << (reads_when_started ? "start" : "finish")
                                        << ", first request " << sizes[0] << " of " << sizes.size());
        const Reading reading = ReadThrough(log, log, sizes, reads_when_started);
        EXPECT_TRUE(reading.handed_on == log) << reading.handed_on.size() << " of " << log.size();
        EXPECT_FALSE(reading.end);
        EXPECT_TRUE(reading.passed);
        EXPECT_EQ(reading.open_handles, 0u);
        EXPECT_EQ(reading.broken_read_contracts, 0u);
      }
    }
  }
}

// Nothing from a differing piece on is handed on, however the reads go.
TEST(ByteCheckTest, NothingFromTheDifferingPieceOnIsHandedOn) {
  const std::string log = NumberedText(4 * kPiece);
  std::string backup = log;
  const std::size_t differs_at = 2 * kPiece + 10;
  backup[differs_at] = '#';
  for (const bool reads_when_started : {false, true}) {
    SCOPED_TRACE(reads_when_started ? "reads made at their start" : "reads made at their finish");
    const Reading reading = ReadThrough(log, backup, {kPiece, 1000, kPiece}, reads_when_started);
    EXPECT_LE(reading.handed_on.size(), differs_at);
    EXPECT_TRUE(log.compare(0, reading.handed_on.size(), reading.handed_on) == 0);
    EXPECT_EQ(reading.end, fatal::error::kBackupDiffers);
    EXPECT_FALSE(reading.passed);
    EXPECT_EQ(reading.broken_read_contracts, 0u);
  }
}

// A log that has become shorter than it was at the copy, its end met by a
// read ahead while a later one is under way: not the backup's beginning,
// told without a read of the log beside those under way.
TEST(ByteCheckTest, ALogShorterThanAtTheCopyIsNotTheBackupsBeginning) {
  const std::string backup = NumberedText(6 * kPiece);
  const std::string log = backup.substr(0, 2 * kPiece + kPiece / 2);
  for (const bool reads_when_started : {false, true}) {
    SCOPED_TRACE(reads_when_started ? "reads made at their start" : "reads made at their finish");
    const Reading reading = ReadThrough(log, backup, {kPiece}, reads_when_started, backup.size());
    EXPECT_LE(reading.handed_on.size(), log.size());
    EXPECT_EQ(reading.end, fatal::error::kBackupDiffers);
    EXPECT_FALSE(reading.passed);
    EXPECT_EQ(reading.broken_read_contracts, 0u);
  }
}

}  // namespace
}  // namespace lopshear::backup
