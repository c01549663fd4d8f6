#include "backup/log_shape.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/backup/backup_fixture.h"

namespace lopshear::backup {
namespace {

using Kind = LogShape::Kind;

constexpr std::size_t kPiece = 256 * 1024;  // what one read asks for

// The shape as read piece by piece, and as found where the files offer a
// search for the end mark (SkipToByte): both must be the same.
LogShape ShapeOf(const std::string& log, bool skips_offered) {
  sim::BackupMachine sim;
  sim.files.AddFile("C:\\CALLER", log);
  if (skips_offered) sim.files.OfferSkips();
  platform::Files& files = skips_offered ? static_cast<platform::Files&>(sim.files) : sim.machine.files();
  const LogShape shape = ExamineLogShape(files, "C:\\CALLER");
  EXPECT_EQ(sim.files.OpenHandles(), 0u);
  return shape;
}

class LogShapeTest : public ::testing::TestWithParam<bool> {
 protected:
  LogShape ShapeOf(const std::string& log) { return backup::ShapeOf(log, GetParam()); }
};

TEST_P(LogShapeTest, TheFirstLineEndAndWhatFollowsAnEndMark) {
  struct Case {
    const char* name;
    std::string log;
    Kind kind;
    std::uint64_t end_mark_byte;
  };
  const std::string lines = "01-02-93 (10:00) A\r\n  detail\r\n";
  const Case cases[] = {
      {"CR LF", lines, Kind::kDosText, 0},
      {"empty", "", Kind::kDosText, 0},
      {"no line end", "01-02-93 (10:00) A", Kind::kDosText, 0},
      {"CR alone", "01-02-93\r  detail\r", Kind::kDosText, 0},
      {"a later bare LF", "01-02-93\r\n  x\n  y\n", Kind::kDosText, 0},
      {"bare LF first", "01-02-93\n  x\r\n", Kind::kBareLineFeed, 0},
      {"LF first line", "\n", Kind::kBareLineFeed, 0},
      {"end marks and line ends after the end", lines + "\x1a\r\n\x1a\x1a\n", Kind::kDosText, 0},
      {"text after the end mark", lines + "\x1a" "02-03-93\r\n", Kind::kDataAfterEndMark, 31},
      {"a blank after the end mark", "\x1a ", Kind::kDataAfterEndMark, 1},
      {"an LF after an end mark is no line end of the data", "abc\x1a\n", Kind::kDosText, 0},
  };
  for (const Case& c : cases) {
    const LogShape shape = ShapeOf(c.log);
    EXPECT_EQ(shape.kind, c.kind) << c.name;
    EXPECT_EQ(shape.end_mark_byte, c.end_mark_byte) << c.name;
  }
}

TEST_P(LogShapeTest, LineEndsAndEndMarksAcrossThePiecesOfTheReading) {
  const std::string before_boundary(kPiece - 1, 'x');
  EXPECT_EQ(ShapeOf(before_boundary + "\r\nmore\r\n").kind, Kind::kDosText);
  EXPECT_EQ(ShapeOf(before_boundary + "x\nmore\r\n").kind, Kind::kBareLineFeed);
  EXPECT_EQ(ShapeOf(before_boundary + "\x1a\r\n\x1a").kind, Kind::kDosText);
  const LogShape late = ShapeOf(before_boundary + "\x1a" + std::string(kPiece, '\n') + "z");
  EXPECT_EQ(late.kind, Kind::kDataAfterEndMark);
  EXPECT_EQ(late.end_mark_byte, kPiece);
  // An end mark pieces after the first line end: what follows it decides.
  const std::string head = "01-02-93\r\n" + std::string(3 * kPiece, 'x');
  const LogShape far = ShapeOf(head + "\x1a\r\nz");
  EXPECT_EQ(far.kind, Kind::kDataAfterEndMark);
  EXPECT_EQ(far.end_mark_byte, head.size() + 1);
  EXPECT_EQ(ShapeOf(head + "\x1a\r\n\x1a").kind, Kind::kDosText);
}

INSTANTIATE_TEST_SUITE_P(ReadOrSearched, LogShapeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Searched" : "Read";
                         });

// A search that fails as a read would leaves the shape unread.
TEST(LogShapeSearch, ASearchThatFailsLeavesTheShapeUnread) {
  struct RefusingSearch : sim::MemoryFiles {
    int SkipToByte(platform::Handle, std::uint8_t, std::uint64_t& skipped) override {
      skipped = 0;
      return platform::dos_error::kAccessDenied;
    }
  };
  RefusingSearch files;
  files.AddFile("C:\\CALLER", "01-02-93\r\n" + std::string(kPiece, 'x') + "\x1a z");
  EXPECT_EQ(ExamineLogShape(files, "C:\\CALLER").kind, Kind::kUnread);
  EXPECT_EQ(files.OpenHandles(), 0u);
}

TEST(LogShapeUnread, ALogThatCannotBeReadIsLeftToTheCopy) {
  sim::BackupMachine sim;
  EXPECT_EQ(ExamineLogShape(sim.machine.files(), "C:\\NONE").kind, Kind::kUnread);
  sim.files.AddFile("C:\\CALLER", "01-02-93\n");
  sim.machine.faults().FailCallOfKind(sim::FileCall::kRead, 0, sim::DiskNotReady());
  EXPECT_EQ(ExamineLogShape(sim.machine.files(), "C:\\CALLER").kind, Kind::kUnread);
  EXPECT_EQ(sim.files.OpenHandles(), 0u);
  EXPECT_FALSE(sim.EndCode([&] { RefuseUnlessDosText(sim.machine.files(), sim.termination, "C:\\NONE"); }));
  EXPECT_EQ(sim.EndCode([&] { RefuseUnlessDosText(sim.machine.files(), sim.termination, "C:\\CALLER"); }),
            96);
}

}  // namespace
}  // namespace lopshear::backup
