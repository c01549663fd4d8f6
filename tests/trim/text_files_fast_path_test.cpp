// The trim's reading in pieces (ReadLineView) against the exact rules
// (ReadLine, block by block): the same lines, the same errors at the same
// line, the same new log and the same full-disk outcome, on logs made at
// random and with each special byte at each place around the pieces'
// bounds.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fatal/device_errors.h"
#include "fatal/termination.h"
#include "tests/sim/memory_files.h"
#include "tests/sim/sim_machine.h"
#include "tests/trim/trim_fixture.h"
#include "trim/text_files.h"
#include "trim/trim_filter.h"
#include "trim/trim_lines.h"
#include "trim/trim_log.h"
#include "trim/trim_right.h"

namespace lopshear::trim {
namespace {

using namespace std::string_literals;

constexpr const char* kBackup = "C:\\CALLER.BAK";
constexpr const char* kLog = "C:\\CALLER";
constexpr const char* kCutoff = "06-15-93";
constexpr const char* kKeepAll = "01-01-80";

enum class Path { kExact, kFast };

// What a reading or a trim left behind.
struct Outcome {
  std::vector<std::string> lines;  // read (a reading only)
  int error = 0;                   // the run's error code, 0 for none
  std::string new_log;             // written (a trim only)
  std::vector<std::size_t> write_sizes;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return out << outcome.lines.size() << " lines, error " << outcome.error << ", new log of "
             << outcome.new_log.size() << " bytes in " << outcome.write_sizes.size() << " writes";
}

class Quiet : public fatal::ConsolePort {
 public:
  void PrintText(std::string_view) override {}
  void PrintLine(std::string_view) override {}
  void BeforeChild() override {}
  void AfterChild() override {}
};

// A machine of its own for each run, the backup on its disk.
class OneRun {
 public:
  explicit OneRun(const std::string& backup)
      : machine_(80, 25, disk_), termination_(machine_), handler_(machine_, termination_),
        files_(machine_, termination_) {
    disk_.AddFile(kBackup, backup);
    handler_.Install();
    files_.RegisterClosingAction();
  }

  // Every line of the backup, read one way or the other, as the trim reads.
  Outcome Read(Path path) {
    Outcome outcome;
    outcome.error = RunToEnd([&] {
      files_.OpenInput(kBackup, 1);
      std::string storage;
      while (!files_.AtEnd(1)) {
        if (path == Path::kFast) outcome.lines.emplace_back(files_.ReadLineView(1, storage));
        else outcome.lines.push_back(files_.ReadLine(1));
      }
      termination_.EndProgram();
    });
    return outcome;
  }

  // The trim itself, or the same steps with the exact reading.
  Outcome Trim(Path path, const char* cutoff = kCutoff) {
    Outcome outcome;
    outcome.error = RunToEnd([&] {
      if (path == Path::kFast) TrimLog(files_, console_, termination_, kBackup, kLog, cutoff);
      else TrimExactly(cutoff);
    });
    outcome.new_log = disk_.Exists(kLog) ? disk_.Content(kLog) : "";
    outcome.write_sizes = disk_.write_sizes();
    return outcome;
  }

  sim::MemoryFiles& disk() { return disk_; }
  sim::FaultInjector& faults() { return machine_.faults(); }

 private:
  // TrimLog's steps with the exact reading.
  void TrimExactly(const char* cutoff) {
    files_.OpenInput(kBackup, 1);
    files_.OpenOutput(kLog, 2);
    TrimFilter filter(cutoff);
    std::string line;
    while (!files_.AtEnd(1)) {
      files_.ReadLineInto(1, line);
      if (filter.Admit(TrimRight(line))) files_.WriteLine(2, line);
    }
    termination_.EndProgram();
  }

  int RunToEnd(const std::function<void()>& action) {
    try {
      action();
    } catch (const fatal::RunEnd& end) {
      termination_.Finish(end);
      return termination_.RunErrorCode();
    }
    return -1;
  }

  sim::MemoryFiles disk_;
  sim::SimMachine machine_;
  fatal::Termination termination_;
  fatal::DeviceErrorHandler handler_;
  TextFiles files_;
  Quiet console_;
};

Outcome Read(const std::string& backup, Path path) { return OneRun(backup).Read(path); }
Outcome Trim(const std::string& backup, Path path, const char* cutoff = kCutoff) {
  return OneRun(backup).Trim(path, cutoff);
}

// A caller log with everything a log may hold: entries of a date line and
// detail lines padded with blanks, mostly CR LF, and now and then a lone CR,
// a lone LF, a NUL, a line at the longest length or beyond it, an end mark.
// The last two end the reading: they are rare enough that most logs are read
// through several pieces first.
std::string RandomLog(std::mt19937& random, std::size_t size, bool special_bytes) {
  const auto chance = [&random](unsigned per_100000) { return random() % 100000 < per_100000; };
  std::string log;
  while (log.size() < size) {
    std::string line;
    if (chance(20000)) {
      line = std::to_string(10 + random() % 3) + "-" + std::to_string(10 + random() % 18) + "-9" +
             std::to_string(random() % 6) + " (12:00) A CALLER";
    } else {
      line = "  detail " + std::string(random() % 60, 'd');
    }
    line += std::string(random() % 40, ' ');
    if (special_bytes) {
      if (chance(30)) line = std::string(kLongestLine - 1 + random() % 2, 'L');
      if (chance(5)) line = std::string(kLongestLine + 1, 'L');
      if (chance(2000)) line.insert(random() % (line.size() + 1), 1, '\0');
      if (chance(2000)) line.insert(random() % (line.size() + 1), 1, '\n');
      if (chance(5)) line.insert(random() % (line.size() + 1), 1, '\x1a');
    }
    log += line;
    if (special_bytes && chance(3000)) log += "\r";
    else if (special_bytes && chance(3000)) log += "\n";
    else log += "\r\n";
  }
  return log;
}

TEST(FastPathTest, RandomLogsReadAsByTheExactRules) {
  std::mt19937 random(1993);
  std::size_t lines_read = 0;
  int ended_by_error = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string log = RandomLog(random, 20000 + random() % 400000, round % 4 != 0);
    const Outcome exact = Read(log, Path::kExact);
    lines_read += exact.lines.size();
    ended_by_error += exact.error != 0 ? 1 : 0;
    ASSERT_EQ(Read(log, Path::kFast), exact);
    const Outcome trimmed = Trim(log, Path::kExact);
    ASSERT_EQ(Trim(log, Path::kFast), trimmed);
    ASSERT_EQ(Trim(log, Path::kFast, kKeepAll), Trim(log, Path::kExact, kKeepAll));
  }
  // The logs reach far, and some end with a line too long.
  EXPECT_GT(lines_read, 40 * 1000u);
  EXPECT_GT(ended_by_error, 0);
}

// Records of 62 bytes and CR LF, to some size beyond two pieces: a date line
// and four detail lines in turn.
std::string PlainLog(std::size_t size) {
  std::string log;
  for (int i = 0; log.size() < size; ++i) {
    std::string record = "  Node 1";
    if (i % 5 == 0) {
      record = "0";
      record += std::to_string(1 + i % 9);
      record += "-13-93 (12:17) A CALLER";
    }
    record.resize(62, ' ');
    log += record;
    log += "\r\n";
  }
  return log;
}

TEST(FastPathTest, EachSpecialByteAtEachPlaceAroundThePieceBounds) {
  // The first read is one block (AtEnd asks for a byte before the first
  // line is read), then pieces: bounds at 512, 512 + kPieceSize, ...
  const std::size_t bounds[] = {0, kBlockSize, kPieceSize, kBlockSize + kPieceSize,
                                kBlockSize + 2 * kPieceSize};
  const std::string specials[] = {"\r", "\n", "\r\n", "\n\r", "\r\r\n", "\0"s, "\x1a",
                                  std::string(kLongestLine + 1, 'L')};
  const std::string plain = PlainLog(kBlockSize + 2 * kPieceSize + 1000);
  for (const std::size_t bound : bounds) {
    for (const int offset : {-2, -1, 0, 1, 2}) {
      if (static_cast<int>(bound) + offset < 0) continue;
      for (const std::string& special : specials) {
        const std::size_t at = bound + offset;
        SCOPED_TRACE("special " + std::to_string(special[0]) + " (" +
                     std::to_string(special.size()) + " bytes) at " + std::to_string(at));
        std::string log = plain;
        log.replace(at, std::min(special.size(), plain.size() - at), special);
        ASSERT_EQ(Read(log, Path::kFast), Read(log, Path::kExact));
        const Outcome trimmed = Trim(log, Path::kExact);
        ASSERT_EQ(Trim(log, Path::kFast), trimmed);
        // Every line kept: the lines around the bounds all reach the new log.
        ASSERT_EQ(Trim(log, Path::kFast, kKeepAll), Trim(log, Path::kExact, kKeepAll));
      }
    }
  }
}

TEST(FastPathTest, ADiskFileIsReadInPieces) {
  const std::string log = PlainLog(3 * kPieceSize);
  OneRun run(log);
  const Outcome outcome = run.Read(Path::kFast);
  EXPECT_EQ(outcome.error, 0);
  const std::vector<std::size_t>& reads = run.disk().read_requests();
  ASSERT_EQ(reads.size(), 1 + 4u) << "one block, three pieces, the read that finds the end";
  EXPECT_EQ(reads[0], kBlockSize);
  for (std::size_t i = 1; i < reads.size(); ++i) EXPECT_EQ(reads[i], kPieceSize);
}

TEST(FastPathTest, ACharacterDeviceIsStillReadByteByByte) {
  const std::string input = "A\x1a" "B\r\nC\r\r\n\nD\0E"s;
  std::vector<std::string> lines[2];
  for (const Path path : {Path::kExact, Path::kFast}) {
    sim::MemoryFiles disk;
    sim::SimMachine machine(80, 25, disk);
    fatal::Termination termination(machine);
    TextFiles files(machine, termination);
    disk.AddDevice("C:\\AUX", platform::device_info::kCharacterDevice).input = input;
    files.OpenInput("C:\\AUX", 1);
    std::string storage;
    while (!files.AtEnd(1)) {
      if (path == Path::kFast) lines[1].emplace_back(files.ReadLineView(1, storage));
      else lines[0].push_back(files.ReadLine(1));
    }
    for (std::size_t request : disk.read_requests()) EXPECT_EQ(request, 1u);
  }
  EXPECT_EQ(lines[1], lines[0]);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"A\x1a" "B", "C", "", "\nD" "E"}));
}

TEST(FastPathTest, DiskFullAtEachBlockAsWithTheExactReading) {
  std::mt19937 random(61);
  const std::string log = RandomLog(random, 200000, false);
  const std::size_t writes = Trim(log, Path::kExact).write_sizes.size();
  ASSERT_GT(writes, 100u);
  // Write 0 empties the file; the last block is written at the closing.
  for (std::size_t nth = 1; nth < writes; nth += 1 + random() % 20) {
    SCOPED_TRACE("write " + std::to_string(nth) + " falls short");
    Outcome outcomes[2];
    const Path paths[] = {Path::kExact, Path::kFast};
    for (int i = 0; i < 2; ++i) {
      OneRun run(log);
      run.faults().FailCallOfKind(sim::FileCall::kWrite, nth, ShortWrite());
      outcomes[i] = run.Trim(paths[i]);
    }
    EXPECT_EQ(outcomes[0].error, fatal::error::kDiskFull);
    ASSERT_EQ(outcomes[1], outcomes[0]);
  }
}

TEST(FastPathTest, AFailedReadOfAPieceEndsTheRunAsAFailedBlockDoes) {
  struct Case {
    const char* what;
    sim::Fault fault;
    int error;
  };
  const std::vector<Case> cases = {
      {"access denied", DosFault(platform::dos_error::kAccessDenied),
       fatal::error::kPathFileAccessError},
      {"data error", CriticalFault(platform::critical_error::kDataError, true),
       fatal::error::kDeviceIoError},
  };
  const std::string log = PlainLog(3 * kPieceSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneRun run(log);
    run.faults().FailCallOfKind(sim::FileCall::kRead, 2, c.fault);  // the second piece
    const Outcome outcome = run.Read(Path::kFast);
    EXPECT_EQ(outcome.error, c.error);
    // The lines before it were delivered: the block and the first piece.
    EXPECT_EQ(outcome.lines.size(), (kBlockSize + kPieceSize) / 64);
    EXPECT_EQ(run.disk().OpenHandles(), 0u);
  }
}

}  // namespace
}  // namespace lopshear::trim
