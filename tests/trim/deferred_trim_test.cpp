// The trim fed by a source (the byte check, in a run): the same new log as
// TrimLog writes from the backup's name, whatever pieces the source gives;
// nothing on the screen and no report until it is ended, and then TrimLog's
// texts and report; a trim never ended writes nothing more.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fatal/device_errors.h"
#include "fatal/termination.h"
#include "tests/sim/memory_files.h"
#include "tests/sim/sim_machine.h"
#include "tests/trim/trim_fixture.h"
#include "trim/deferred_trim.h"
#include "trim/trim_log.h"

namespace lopshear::trim {
namespace {

using Texts = std::vector<std::string>;

constexpr const char* kBackup = "C:\\CALLER.BAK";
constexpr const char* kLog = "C:\\CALLER";
constexpr const char* kNew = "C:\\NEW";
constexpr const char* kCutoff = "06-15-93";

class Lines : public fatal::ConsolePort {
 public:
  void PrintText(std::string_view text) override { text_ += text; }
  void PrintLine(std::string_view text) override {
    lines.push_back(text_ + std::string(text));
    text_.clear();
  }
  void BeforeChild() override {}
  void AfterChild() override {}
  Texts lines;

 private:
  std::string text_;
};

// The backup's bytes, at most piece bytes at a time (0: as many as asked).
class BytesSource : public ByteSource {
 public:
  BytesSource(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  std::size_t ReadNext(platform::ByteBuffer& buffer, std::size_t count) override {
    if (piece_ != 0) count = std::min(count, piece_);
    const std::size_t given = std::min({count, buffer.size(), bytes_.size() - position_});
    bytes_.copy(reinterpret_cast<char*>(buffer.data()), given, position_);
    position_ += given;
    return given;
  }
  std::size_t position() const { return position_; }

 private:
  std::string bytes_;
  const std::size_t piece_;
  std::size_t position_ = 0;
};

// What a trim left: the run's error code, the new log, the screen's lines
// and standard output.
struct Outcome {
  int error = -1;
  std::string new_log;
  Texts lines;
  std::string out;
};

// A machine of its own for each trim, the new log's file open on it.
class OneTrim {
 public:
  OneTrim() : machine_(80, 25, disk_), termination_(machine_), handler_(machine_, termination_),
              files_(machine_, termination_) {
    handler_.Install();
    files_.RegisterClosingAction();
    disk_.AddFile(kNew, "");
    EXPECT_EQ(disk_.Open(kNew, platform::OpenAccess::kWriteOnly, new_log_), 0);
  }

  Outcome ByName(const std::string& backup) {
    disk_.AddFile(kBackup, backup);
    return Result(RunToEnd([&] { TrimLog(files_, console_, termination_, kBackup, kLog, kCutoff, new_log_); }));
  }

  // The deferred trim; between its run and its end, between() sees it.
  Outcome Deferred(ByteSource& source, const std::function<void(const DeferredTrim&)>& between = {}) {
    return Result(RunToEnd([&] {
      DeferredTrim trim(files_, termination_);
      trim.Run(source, kBackup, kLog, kCutoff, new_log_, nullptr);
      if (between) between(trim);
      trim.End(console_);
    }));
  }

  // The deferred trim run, and the run then ended by another part's failure.
  Outcome NeverEnded(ByteSource& source) {
    return Result(RunToEnd([&] {
      DeferredTrim trim(files_, termination_);
      trim.Run(source, kBackup, kLog, kCutoff, new_log_, nullptr);
      termination_.FatalError(fatal::error::kBackupDiffers);
    }));
  }

  sim::FaultInjector& faults() { return machine_.faults(); }
  std::size_t writes() const { return disk_.write_sizes().size(); }
  const Texts& lines() const { return console_.lines; }
  std::string out() { return machine_.sim_streams().console_bytes(); }

 private:
  int RunToEnd(const std::function<void()>& action) {
    try {
      action();
    } catch (const fatal::RunEnd& end) {
      termination_.Finish(end);
      return termination_.RunErrorCode();
    }
    return -1;
  }

  Outcome Result(int error) {
    EXPECT_FALSE(files_.IsOpen(1));
    EXPECT_FALSE(files_.IsOpen(2));
    Outcome outcome{error, disk_.Content(kNew), console_.lines, out()};
    EXPECT_EQ(disk_.Close(new_log_), 0);
    return outcome;
  }

  sim::MemoryFiles disk_;
  sim::SimMachine machine_;
  fatal::Termination termination_;
  fatal::DeviceErrorHandler handler_;
  TextFiles files_;
  Lines console_;
  platform::Handle new_log_ = 0;
};

// Entries of both sides of the cut-off with padded lines, and now and then a
// lone LF, a NUL or a lone CR, which only the exact rules read.
std::string Log(std::mt19937& random, std::size_t size) {
  std::string log;
  while (log.size() < size) {
    std::string line;
    if (random() % 5 == 0) {
      line.push_back('0');
      line += std::to_string(1 + random() % 9);
      line += "-13-93 (12:17) A CALLER";
    } else {
      line.append("  Node 1");
      line.append(random() % 70, 'n');
    }
    line += std::string(random() % 20, ' ');
    const unsigned odd = random() % 500;
    if (odd == 0) line.insert(random() % line.size(), 1, '\n');
    if (odd == 1) line.insert(random() % line.size(), 1, '\0');
    log += line + (odd == 2 ? "\r" : "\r\n");
  }
  return log;
}

TEST(DeferredTrimTest, WritesWhatTrimLogWritesWhateverPiecesTheSourceGives) {
  std::mt19937 random(1993);
  const std::string backup = Log(random, 3 * kPieceSize + 5000);
  const Outcome by_name = OneTrim().ByName(backup);
  ASSERT_EQ(by_name.error, 0);
  ASSERT_GT(by_name.new_log.size(), 10000u);
  for (const std::size_t piece : {std::size_t{0}, std::size_t{777}, kPieceSize - 1}) {
    SCOPED_TRACE("pieces of at most " + std::to_string(piece));
    BytesSource source(backup, piece);
    const Outcome deferred = OneTrim().Deferred(source);
    EXPECT_EQ(deferred.error, 0);
    EXPECT_TRUE(deferred.new_log == by_name.new_log) << deferred.new_log.size() << " bytes";
    EXPECT_EQ(deferred.lines, by_name.lines);
    EXPECT_EQ(source.position(), backup.size());
  }
}

// The failure is kept while the run goes on, and told as TrimLog tells it.
TEST(DeferredTrimTest, AFailureIsToldOnlyWhenTheTrimIsEnded) {
  std::mt19937 random(61);
  const std::string backup = Log(random, 3 * kPieceSize);
  OneTrim reference;
  reference.faults().FailCallOfKind(sim::FileCall::kWrite, 3, ShortWrite());
  const Outcome by_name = reference.ByName(backup);
  ASSERT_EQ(by_name.error, fatal::error::kDiskFull);

  OneTrim deferred;
  deferred.faults().FailCallOfKind(sim::FileCall::kWrite, 3, ShortWrite());
  BytesSource source(backup, 0);
  std::size_t writes_after_run = 0;
  const Outcome outcome = deferred.Deferred(source, [&](const DeferredTrim& trim) {
    EXPECT_EQ(trim.failure(), fatal::error::kDiskFull);
    EXPECT_TRUE(deferred.lines().empty());
    EXPECT_EQ(deferred.out(), "");
    writes_after_run = deferred.writes();
  });
  EXPECT_EQ(outcome.error, fatal::error::kDiskFull);
  EXPECT_EQ(outcome.lines, by_name.lines);
  EXPECT_EQ(outcome.out, by_name.out);
  EXPECT_TRUE(outcome.new_log == by_name.new_log);
  // Nothing more was read or written once the trim had failed.
  EXPECT_EQ(deferred.writes(), writes_after_run);
  EXPECT_LT(source.position(), backup.size());
}

TEST(DeferredTrimTest, ATrimNeverEndedWritesNothingMore) {
  const std::string backup = "01-13-93 (12:17) A CALLER\r\n  Node 1\r\n";
  BytesSource source(backup, 0);
  OneTrim trim;
  const Outcome outcome = trim.NeverEnded(source);
  EXPECT_EQ(outcome.error, fatal::error::kBackupDiffers);
  // The lines wait in the new log's buffer, which is given up unwritten.
  EXPECT_EQ(outcome.new_log, "");
  EXPECT_EQ(trim.writes(), 0u);
  EXPECT_TRUE(outcome.lines.empty());
}

}  // namespace
}  // namespace lopshear::trim
