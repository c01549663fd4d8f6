#include "backup/log_shape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/backup/backup_fixture.h"

namespace lopshear::backup {
namespace {

using Kind = LogShape::Kind;

constexpr std::size_t kWindow = 1024 * 1024;  // what one read asks for

// The lines handed over, and whether the whole log was read.
struct LineRecord : LogLines {
  void Line(std::string_view line) override { lines.emplace_back(line); }
  bool Settled() const override { return lines.size() >= settled_after; }
  void AllRead() override { all_read = true; }
  std::vector<std::string> lines;
  bool all_read = false;
  std::size_t settled_after = SIZE_MAX;  // lines, after which nothing more is wanted
};

// The shape as read window by window.
LogShape ShapeOf(const std::string& log, LineRecord* lines = nullptr) {
  sim::BackupMachine sim;
  sim.files.AddFile("C:\\CALLER", log);
  platform::Files& files = sim.machine.files();
  const LogShape shape = ExamineLogShape(files, "C:\\CALLER", lines);
  EXPECT_EQ(sim.files.OpenHandles(), 0u);
  return shape;
}

TEST(LogShapeTest, EveryLineFeedAndWhatFollowsAnEndMark) {
  struct Case {
    const char* name;
    std::string log;
    Kind kind;
    std::uint64_t end_mark_byte;
    std::uint64_t bare_line_feed_byte;
  };
  const std::string lines = "01-02-93 (10:00) A\r\n  detail\r\n";
  const Case cases[] = {
      {"CR LF", lines, Kind::kDosText, 0, 0},
      {"empty", "", Kind::kDosText, 0, 0},
      {"no line end", "01-02-93 (10:00) A", Kind::kDosText, 0, 0},
      {"CR alone", "01-02-93\r  detail\r", Kind::kDosText, 0, 0},
      {"a later bare LF", "01-02-93\r\n  x\n  y\n", Kind::kBareLineFeed, 0, 14},
      {"CR LF CR then LF LF", "a\r\n\r\n\n", Kind::kBareLineFeed, 0, 6},
      {"bare LF first", "01-02-93\n  x\r\n", Kind::kBareLineFeed, 0, 9},
      {"LF first line", "\n", Kind::kBareLineFeed, 0, 1},
      {"end marks and line ends after the end", lines + "\x1a\r\n\x1a\x1a\n", Kind::kDosText, 0, 0},
      {"text after the end mark", lines + "\x1a" "02-03-93\r\n", Kind::kDataAfterEndMark, 31, 0},
      {"a blank after the end mark", "\x1a ", Kind::kDataAfterEndMark, 1, 0},
      {"an LF after an end mark is no line end of the data", "abc\x1a\n", Kind::kDosText, 0, 0},
      {"a bare LF before an end mark", "a\r\nb\n\x1a", Kind::kBareLineFeed, 0, 5},
  };
  for (const Case& c : cases) {
    const LogShape shape = ShapeOf(c.log);
    EXPECT_EQ(shape.kind, c.kind) << c.name;
    EXPECT_EQ(shape.end_mark_byte, c.end_mark_byte) << c.name;
    EXPECT_EQ(shape.bare_line_feed_byte, c.bare_line_feed_byte) << c.name;
  }
}

// A board's records of 64 bytes; from some record on, they end in a bare LF.
std::string Records(std::size_t count, std::size_t bare_from) {
  std::string log;
  for (std::size_t i = 0; i < count; ++i) {
    log += "01-02-93 (10:00) CALLER " + std::string(38, ' ');
    log += i >= bare_from ? " \n" : "\r\n";
  }
  return log;
}

TEST(LogShapeTest, LineEndsAndEndMarksAcrossTheWindowsOfTheReading) {
  const std::string before_boundary(kWindow - 1, 'x');
  // A CR that ends one window and the LF that begins the next are a line end.
  EXPECT_EQ(ShapeOf(before_boundary + "\r\nmore\r\n").kind, Kind::kDosText);
  const LogShape at_start = ShapeOf(before_boundary + "x\nmore\r\n");
  EXPECT_EQ(at_start.kind, Kind::kBareLineFeed);
  EXPECT_EQ(at_start.bare_line_feed_byte, kWindow + 1);
  EXPECT_EQ(ShapeOf(before_boundary + "\x1a\r\n\x1a").kind, Kind::kDosText);
  const LogShape late = ShapeOf(before_boundary + "\x1a" + std::string(kWindow, '\n') + "z");
  EXPECT_EQ(late.kind, Kind::kDataAfterEndMark);
  EXPECT_EQ(late.end_mark_byte, kWindow);
  // An end mark windows after the first line end: what follows it decides.
  const std::string head = "01-02-93\r\n" + std::string(3 * kWindow, 'x');
  const LogShape far = ShapeOf(head + "\x1a\r\nz");
  EXPECT_EQ(far.kind, Kind::kDataAfterEndMark);
  EXPECT_EQ(far.end_mark_byte, head.size() + 1);
  EXPECT_EQ(ShapeOf(head + "\x1a\r\n\x1a").kind, Kind::kDosText);
}

TEST(LogShapeTest, RecordsThatTurnToBareLineFeedsHalfWay) {
  // Ten records in CR LF, then bare LFs: the first bare LF ends record 11.
  const LogShape early = ShapeOf(Records(375, 10));
  EXPECT_EQ(early.kind, Kind::kBareLineFeed);
  EXPECT_EQ(early.bare_line_feed_byte, 11 * 64u);
  // The same in the third window of the reading.
  const std::size_t later = 2 * kWindow / 64 + 5;
  const LogShape third_window = ShapeOf(Records(later + 100, later));
  EXPECT_EQ(third_window.kind, Kind::kBareLineFeed);
  EXPECT_EQ(third_window.bare_line_feed_byte, (later + 1) * 64u);
  EXPECT_EQ(ShapeOf(Records(later + 100, later + 100)).kind, Kind::kDosText);
}

TEST(LogShapeLines, TheLinesAreThoseTheTrimReads) {
  struct Case {
    const char* name;
    std::string log;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CR LF", "a  \r\nb\r\n", {"a  ", "b"}},
      {"CR alone ends a line", "a\rb\r\nc", {"a", "b", "c"}},
      {"empty lines", "\r\n\r\r\n", {"", "", ""}},
      {"NUL bytes are dropped", std::string("0\0" "1-02-93\r\n\0\r\n", 13), {"01-02-93", ""}},
      {"nothing from the end mark on", "a\r\nb\x1a\r\n", {"a", "b"}},
      {"an end mark right after a line end", "a\r\n\x1a", {"a"}},
      {"empty log", "", {}},
  };
  for (const Case& c : cases) {
    LineRecord record;
    EXPECT_EQ(ShapeOf(c.log, &record).kind, Kind::kDosText) << c.name;
    EXPECT_EQ(record.lines, c.lines) << c.name;
    EXPECT_FALSE(record.all_read) << c.name << ": told by RefuseUnlessDosText only";
  }
}

TEST(LogShapeLines, LinesAcrossWindowsAndOverTheLongestLine) {
  // A line that runs on into the next window (cut at the longest line),
  // a line over the longest within a window, a last line without a line end.
  const std::string first = "01-02-93" + std::string(kWindow - 10, ' ') + "xy";
  LineRecord record;
  const std::string log = "a\r\n" + first + "\r\nnext\r\n" + std::string(40000, 'y') + "\r\nz";
  ASSERT_EQ(ShapeOf(log, &record).kind, Kind::kDosText);
  ASSERT_EQ(record.lines.size(), 5u);
  EXPECT_EQ(record.lines[0], "a");
  EXPECT_EQ(record.lines[1], first.substr(0, LogLines::kLongestLine));
  EXPECT_EQ(record.lines[2], "next");
  EXPECT_EQ(record.lines[3], std::string(LogLines::kLongestLine, 'y'));
  EXPECT_EQ(record.lines[4], "z");

  // Records after a first line of one byte: the CR of a record ends the
  // first window, its LF begins the second. After one of 33, a record
  // straddles the two windows.
  const std::string record_text = Records(1, 1).substr(0, 62);
  for (const std::string& first_line : {std::string(), std::string(31, 'x')}) {
    LineRecord split;
    const std::string split_log = first_line + "\r" + Records(kWindow / 64 + 1, kWindow);
    if (first_line.empty()) {
      ASSERT_EQ(split_log.substr(kWindow - 1, 2), "\r\n");
    }
    ASSERT_EQ(ShapeOf(split_log, &split).kind, Kind::kDosText) << first_line.size();
    ASSERT_EQ(split.lines.size(), kWindow / 64 + 2);
    for (std::size_t i = 1; i < split.lines.size(); ++i) ASSERT_EQ(split.lines[i], record_text) << i;
  }
}

TEST(LogShapeLines, TheLinesAreToldTheWholeLogWasReadOnlyForADosText) {
  sim::BackupMachine sim;
  sim.files.AddFile("C:\\CALLER", "01-02-93\r\n");
  sim.files.AddFile("C:\\BARE", "01-02-93\r\nx\n");
  LineRecord good;
  EXPECT_FALSE(sim.EndCode([&] { RefuseUnlessDosText(sim.machine.files(), sim.termination, "C:\\CALLER", &good); }));
  EXPECT_TRUE(good.all_read);
  LineRecord bare;
  EXPECT_EQ(sim.EndCode([&] { RefuseUnlessDosText(sim.machine.files(), sim.termination, "C:\\BARE", &bare); }),
            96);
  EXPECT_FALSE(bare.all_read);
  LineRecord none;
  EXPECT_FALSE(sim.EndCode([&] { RefuseUnlessDosText(sim.machine.files(), sim.termination, "C:\\NONE", &none); }));
  EXPECT_FALSE(none.all_read) << "a log that cannot be read is the copy's to report";
}

TEST(LogShapeUnread, ALogThatCannotBeReadIsLeftToTheCopy) {
  sim::BackupMachine sim;
  EXPECT_EQ(ExamineLogShape(sim.machine.files(), "C:\\NONE").kind, Kind::kUnread);
  sim.files.AddFile("C:\\CALLER", "01-02-93\n");
  sim.machine.faults().FailCallOfKind(sim::FileCall::kRead, 0, sim::DiskNotReady());
  EXPECT_EQ(ExamineLogShape(sim.machine.files(), "C:\\CALLER").kind, Kind::kUnread);
  EXPECT_EQ(sim.files.OpenHandles(), 0u);
  EXPECT_FALSE(sim.EndCode([&] { RefuseUnlessDosText(sim.machine.files(), sim.termination, "C:\\NONE"); }));
  // The failure was set for one read and the examination above used it up. This time the log is
  // read, its bare line feed is found and the run ends with 96.
  EXPECT_EQ(sim.EndCode([&] { RefuseUnlessDosText(sim.machine.files(), sim.termination, "C:\\CALLER"); }),
            96);
}

// Lines that are settled get no more of the log, but the log is still read
// to its end for its shape.
TEST(LogShapeLines, NoLinesOnceSettledAndTheShapeStillRead) {
  const std::size_t records = 3 * kWindow / 64;
  for (const bool bare_at_end : {false, true}) {
    SCOPED_TRACE(bare_at_end ? "a bare line feed in the last window" : "a DOS text");
    LineRecord record;
    record.settled_after = 1;
    const LogShape shape = ShapeOf(Records(records, bare_at_end ? records - 1 : records), &record);
    EXPECT_EQ(shape.kind, bare_at_end ? Kind::kBareLineFeed : Kind::kDosText);
    // The first window's lines at most.
    EXPECT_GE(record.lines.size(), 1u);
    EXPECT_LE(record.lines.size(), kWindow / 64 + 1);
  }
}

}  // namespace
}  // namespace lopshear::backup
