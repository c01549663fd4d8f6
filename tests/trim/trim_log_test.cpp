/*
 * Runs TrimLog on an in-memory disk and compares the new log byte for byte, along with the console
 * lines, the reports and the error code. A test puts a backup on disk_, sets any write fault,
 * calls Trim and only then looks at the disk, since the last, partly filled block can wait for the
 * closing actions. A derived fixture also hands over an open handle for the new log. The last test
 * works out its expected log from a sample file with a small parser of its own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/trim/trim_fixture.h"
#include "trim/trim_log.h"

namespace lopshear::trim {
namespace {

using namespace std::string_literals;
using sim::FileCall;
using Texts = std::vector<std::string>;

constexpr const char* kBackup = "C:\\PCB\\CALLER.BAK";
constexpr const char* kLog = "C:\\PCB\\CALLER";

// Keeps the trim's console text in memory, apart from the simulated streams that Reports()
// searches. Text from PrintText is held back and reaches lines only when PrintLine completes it.
class RecordingConsole : public fatal::ConsolePort {
 public:
  void PrintText(std::string_view text) override { text_ += text; }
  void PrintLine(std::string_view text) override {
    text_ += text;
    lines.push_back(text_);
    text_.clear();
  }
  void BeforeChild() override {}
  void AfterChild() override {}

  Texts lines;

 private:
  std::string text_;
};

// The first line comes before the backup is opened, the second only once the loop has ended
// normally, so a failure in between leaves just the first.
const Texts kBothLines = {"Processing Caller Log File...", "Caller Log Lopsheared."};

class TrimLogTest : public TrimFixture {
 protected:
  TrimLogTest() { disk_.AddDirectory("C:\\PCB"); }

  // TrimLog ends the run by throwing even when all goes well, so 0 means success; a plain return
  // would be a test failure and -1. The closing actions have run by the time the code comes back.
  int Trim(const std::string& cutoff) {
    return RunToEnd([&] { TrimLog(files_, console_, termination_, kBackup, kLog, cutoff); });
  }

  RecordingConsole console_;
};

TEST_F(TrimLogTest, RewritesTheLogWithoutTheOldEntries) {
  // The literal is split after \x1a because the A that follows is a hex digit and would be read as
  // part of the escape.
  const std::string backup =
                "HEADER LINE   \r\n"
                "****************\r\n"
                "12-31-92 (19:16) JUDY MARKHAM     \r\n"
                "  Node 1   2400 bps   \r"          // CR alone
                "****************\r\n"
                "04-13-93 (12:17) ANNE LITCHFIELD   \r\n"
                "  Node 2   LOCAL bps\r\n"
                "%ODD LINE\r\n"                     // carried along, not an error
                "          \r\n"                     // spaces only: an empty line
                "LF\n\rINSIDE\r\n"                  // LF CR stays in the line
                "03-01-93 (03:02) RAY ZWICK\r\n"
                "  Logoff (25 min used)\r\n"
                "03-01-94 (11:07) KAREN HOLLIS\r\n"
                "  Last line without line end   "
                "\x1a" "AFTER THE END MARK\r\n";
  disk_.AddFile(kBackup, backup);
  EXPECT_EQ(Trim("04-13-93"), 0);
  EXPECT_EQ(console_.lines, kBothLines);
  // The header and first row of stars precede any date line, so they stay. The second row follows
  // 12-31-92 and goes with that entry. 04-13-93 equals the cut-off and stays, 03-01-93 goes, and
  // 03-01-94 stays although its month is earlier.
  EXPECT_EQ(disk_.Content(kLog),
            "HEADER LINE\r\n"
            "****************\r\n"
            "04-13-93 (12:17) ANNE LITCHFIELD\r\n"
            "  Node 2   LOCAL bps\r\n"
            "%ODD LINE\r\n"
            "\r\n"
            "LF\n\rINSIDE\r\n"
            "03-01-94 (11:07) KAREN HOLLIS\r\n"
            "  Last line without line end\r\n");
  EXPECT_EQ(disk_.Content(kBackup), backup);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(disk_.OpenHandles(), 0u);
}

TEST_F(TrimLogTest, AnEmptyBackupGivesAnEmptyLog) {
  disk_.AddFile(kBackup, "");
  EXPECT_EQ(Trim("04-13-93"), 0);
  EXPECT_EQ(console_.lines, kBothLines);
  EXPECT_EQ(disk_.Content(kLog), "");
}

// An empty cut-off is no date, so date lines are compared as text, and no text sorts before the
// empty one. Padding is still stripped.
TEST_F(TrimLogTest, AnEmptyCutoffKeepsEveryLine) {
  disk_.AddFile(kBackup, "01-01-80 OLD  \r\n 1 \r\nX\r\n");
  EXPECT_EQ(Trim(""), 0);
  EXPECT_EQ(disk_.Content(kLog), "01-01-80 OLD\r\n 1\r\nX\r\n");
}

TEST_F(TrimLogTest, AMissingBackupEndsTheRunBeforeTheLogIsBegun) {
  EXPECT_EQ(Trim("04-13-93"), fatal::error::kFileNotFound);
  EXPECT_EQ(console_.lines, (Texts{"Processing Caller Log File..."}));
  EXPECT_FALSE(disk_.Exists(kLog));
  EXPECT_EQ(Reports(), (Texts{"File not found"}));
}

// An entry with an eight-character date is 42 + 35 = 77 bytes. No line has trailing blanks, so a
// trim that keeps every entry gives back exactly this text.
std::string Entries(int count, const std::string& date) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += date + " (12:00) A CALLER FROM SOMEWHERE\r\n";
    text += "  Node 1   2400 bps   Security 10\r\n";
  }
  return text;
}

TEST_F(TrimLogTest, DiskFullWhileTheLogIsWritten) {
  disk_.AddFile(kBackup, Entries(40, "04-20-93"));
  // The console lines stay in RecordingConsole and so do not count as writes here.
  machine_.faults().FailCallOfKind(FileCall::kWrite, 3, ShortWrite());  // the third block
  EXPECT_EQ(Trim("04-13-93"), fatal::error::kDiskFull);
  EXPECT_EQ(console_.lines, (Texts{"Processing Caller Log File..."}));
  EXPECT_EQ(Reports(), (Texts{"Disk full"}));
  const std::string written = disk_.Content(kLog);
  // Two whole blocks and the half of the third that the short write let through; nothing is added
  // when the run is closed.
  EXPECT_EQ(written.size(), 2 * 512u + 256u);
  EXPECT_EQ(written, Entries(40, "04-20-93").substr(0, written.size()));
  EXPECT_EQ(disk_.OpenHandles(), 0u);
}

TEST_F(TrimLogTest, DiskFullOnlyAtTheLastBlock) {
  // 3 * 77 = 231 bytes never fill a block of 512, so the only write happens in the closing
  // actions, after the second console line.
  disk_.AddFile(kBackup, Entries(3, "04-20-93"));  // less than one block
  machine_.faults().FailCallOfKind(FileCall::kWrite, 1, ShortWrite());
  EXPECT_EQ(Trim("04-13-93"), 0);  // the loop ended normally
  EXPECT_EQ(console_.lines, kBothLines);
  EXPECT_EQ(Reports(), (Texts{"Disk full"}));
  // Trim returns the code the run ended with first, 0; the failure during closing shows only in
  // the termination's own code.
  EXPECT_EQ(termination_.RunErrorCode(), fatal::error::kDiskFull);
}

// A handle given for the new log is written, its last block committed, and
// left open for its giver, whether the run ends well or not.
class GivenHandleTest : public TrimLogTest {
 protected:
  // The empty cut-off keeps every line, so the new file can be compared with the backup directly.
  // Opening and counting commits come before the run, so that only the run's own commits are
  // measured.
  int TrimInto(const std::string& backup) {
    disk_.AddFile(kBackup, backup);
    disk_.AddFile(kNew, "");
    EXPECT_EQ(disk_.Open(kNew, platform::OpenAccess::kWriteOnly, given_), 0);
    commits_before_ = disk_.commits();
    const int code =
        RunToEnd([&] { TrimLog(files_, console_, termination_, kBackup, kLog, "", given_); });
    EXPECT_FALSE(disk_.Exists(kLog));  // nothing opened the log by name
    // The one handle left is the given one: the backup's has been closed, and the Close below must
    // still succeed.
    EXPECT_EQ(disk_.OpenHandles(), 1u);
    EXPECT_EQ(disk_.Close(given_), 0);
    return code;
  }

  // Differs from kLog, so that a log opened by name would show up as a second file.
  static constexpr const char* kNew = "C:\\PCB\\NEW";
  platform::Handle given_ = 0;
  std::size_t commits_before_ = 0;
};

TEST_F(GivenHandleTest, ARunThatEndsWell) {
  const std::string backup = Entries(40, "04-20-93");
  EXPECT_EQ(TrimInto(backup), 0);
  EXPECT_EQ(disk_.Content(kNew), backup);
  // One commit serves the whole 3080 bytes, not one for each block.
  EXPECT_EQ(disk_.commits(), commits_before_ + 1);
}

TEST_F(GivenHandleTest, ARunThatFails) {
  EXPECT_EQ(TrimInto("FIRST\r\n" + std::string(kLongestLine + 1, 'x') + "\r\n"),
            fatal::error::kIllegalFunctionCall);
  // The 7 bytes of the first line were still short of a block when the long line failed, yet they
  // reach the file.
  EXPECT_EQ(disk_.Content(kNew), "FIRST\r\n");
}

TEST_F(TrimLogTest, ALineTooLongEndsTheRunWithWhatWasWritten) {
  disk_.AddFile(kBackup, "FIRST\r\n" + std::string(kLongestLine + 1, 'x') + "\r\n");
  EXPECT_EQ(Trim("04-13-93"), fatal::error::kIllegalFunctionCall);
  EXPECT_EQ(Reports(), (Texts{"Illegal function call"}));
  EXPECT_EQ(disk_.Content(kLog), "FIRST\r\n");
}

// The sample log: every entry dated before the cut-off goes, with all its
// lines, and every other line stays.
TEST_F(TrimLogTest, SampleCallerLog) {
  std::ifstream sample(std::string(LOPSHEAR_SOURCE_DIR) + "/samples/CALLER", std::ios::binary);
  ASSERT_TRUE(sample) << "samples/CALLER";
  const std::string content((std::istreambuf_iterator<char>(sample)),
                            std::istreambuf_iterator<char>());
  disk_.AddFile(kBackup, content);
  // The parser below drops only year 92, which matches this cut-off as long as the sample has no
  // entry from an earlier year.
  EXPECT_EQ(Trim("01-01-93"), 0);

  // Expected: split into CR LF lines, strip the padding, and drop the lines
  // from a date line of 1992 up to the next date line.
  const std::regex date_line("^(\\d\\d)-(\\d\\d)-(\\d\\d) .*");
  std::string expected;
  // Starts true because lines before the first date line stay.
  bool keep = true;
  std::size_t dropped_entries = 0;
  std::size_t kept_entries = 0;
  std::istringstream lines(content);
  std::string line;
  while (std::getline(lines, line)) {
    // getline splits at LF and leaves the CR, which must go first: the padding stands in front of
    // it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::smatch date;
    if (std::regex_match(line, date, date_line)) {
      keep = date[3] != "92";
      (keep ? kept_entries : dropped_entries) += 1;
    }
    if (keep) expected += line + "\r\n";
  }
  // Both kinds must occur, or the comparison would pass without testing the choice between them.
  EXPECT_GT(dropped_entries, 0u);
  EXPECT_GT(kept_entries, 0u);
  EXPECT_EQ(disk_.Content(kLog), expected);
}

}  // namespace
}  // namespace lopshear::trim
