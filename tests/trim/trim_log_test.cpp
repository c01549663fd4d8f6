/*
 * Runs TrimLog over a backup placed on the fixture's simulated disk and checks the log it writes.
 * Each test puts the backup in place, arms a write fault if it needs one, calls a helper that runs
 * the trim through RunToEnd, and then compares the returned code, the console lines, the error
 * reports and the bytes on the disk. One group passes in an already open handle instead of letting
 * the log be opened by name. The last group trims a real sample file and compares the result with
 * one worked out separately here by regular expression.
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

// Text from PrintText is held in text_ until a PrintLine ends the line, so a message printed in
// pieces is recorded as one entry. Text that no PrintLine ends never appears in lines.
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

const Texts kBothLines = {"Processing Caller Log File...", "Caller Log Lopsheared."};

class TrimLogTest : public TrimFixture {
 protected:
  TrimLogTest() { disk_.AddDirectory("C:\\PCB"); }

  int Trim(const std::string& cutoff) {
    return RunToEnd([&] { TrimLog(files_, console_, termination_, kBackup, kLog, cutoff); });
  }

  RecordingConsole console_;
};

TEST_F(TrimLogTest, RewritesTheLogWithoutTheOldEntries) {
  // With cut-off 04-13-93 the entry of that very day stays, and 03-01-94 stays although its month
  // is lower, so the year counts first. 03-01-93 goes although a kept entry stands before it: each
  // entry is judged by itself. The asterisk line behind the lone CR goes with the 1992 entry. The
  // last literal is split after \x1a because the A and F of AFTER are hex digits and would be read
  // into the escape.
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
  // Kept lines stand as they were, trailing blanks included.
  EXPECT_EQ(disk_.Content(kLog),
            "HEADER LINE   \r\n"
            "****************\r\n"
            "04-13-93 (12:17) ANNE LITCHFIELD   \r\n"
            "  Node 2   LOCAL bps\r\n"
            "%ODD LINE\r\n"
            "          \r\n"
            "LF\n\rINSIDE\r\n"
            "03-01-94 (11:07) KAREN HOLLIS\r\n"
            "  Last line without line end   \r\n");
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

TEST_F(TrimLogTest, AnEmptyCutoffKeepsEveryLine) {
  // The padding and the 1980 date would show any trimming of blanks or any date taken as the
  // default cut-off.
  const std::string backup = "01-01-80 OLD  \r\n 1 \r\nX\r\n";
  disk_.AddFile(kBackup, backup);
  EXPECT_EQ(Trim(""), 0);
  EXPECT_EQ(disk_.Content(kLog), backup);
}

TEST_F(TrimLogTest, AMissingBackupEndsTheRunBeforeTheLogIsBegun) {
  EXPECT_EQ(Trim("04-13-93"), fatal::error::kFileNotFound);
  // The second message is absent because it is printed only once the lines have been worked
  // through.
  EXPECT_EQ(console_.lines, (Texts{"Processing Caller Log File..."}));
  EXPECT_FALSE(disk_.Exists(kLog));
  EXPECT_EQ(Reports(), (Texts{"File not found"}));
}

// One entry is 42 + 35 = 77 bytes, so 40 entries make 3080 bytes, or six blocks of 512 and 8 bytes
// over, while 3 entries make 231 bytes.
std::string Entries(int count, const std::string& date) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += date + " (12:00) A CALLER FROM SOMEWHERE\r\n";
    text += "  Node 1   2400 bps   Security 10\r\n";
  }
  return text;
}

TEST_F(TrimLogTest, DiskFullWhileTheLogIsWritten) {
  // The entries are dated after the cut-off, so all of them are kept and the output equals the
  // input up to the failure.
  disk_.AddFile(kBackup, Entries(40, "04-20-93"));
  machine_.faults().FailCallOfKind(FileCall::kWrite, 3, ShortWrite());  // the third block
  EXPECT_EQ(Trim("04-13-93"), fatal::error::kDiskFull);
  EXPECT_EQ(console_.lines, (Texts{"Processing Caller Log File..."}));
  EXPECT_EQ(Reports(), (Texts{"Disk full"}));
  const std::string written = disk_.Content(kLog);
  // Two whole blocks and the 256 bytes that the short write still stored: 1280 of the 3080 bytes.
  EXPECT_EQ(written.size(), 2 * 512u + 256u);
  EXPECT_EQ(written, Entries(40, "04-20-93").substr(0, written.size()));
  EXPECT_EQ(disk_.OpenHandles(), 0u);
}

TEST_F(TrimLogTest, DiskFullOnlyAtTheLastBlock) {
  disk_.AddFile(kBackup, Entries(3, "04-20-93"));  // less than one block
  // All 231 bytes wait in the buffer until the lines are done, so the first write is also the
  // last. Its failure comes too late to change the returned code or the closing message, and shows
  // only in the report and in RunErrorCode.
  machine_.faults().FailCallOfKind(FileCall::kWrite, 1, ShortWrite());
  EXPECT_EQ(Trim("04-13-93"), 0);  // the loop ended normally
  EXPECT_EQ(console_.lines, kBothLines);
  EXPECT_EQ(Reports(), (Texts{"Disk full"}));
  EXPECT_EQ(termination_.RunErrorCode(), fatal::error::kDiskFull);
}

// A handle given for the new log is written, its last block committed, and
// left open for its giver, whether the run ends well or not.
class GivenHandleTest : public TrimLogTest {
 protected:
  // The empty cut-off keeps every line, so the new file should match the backup. Commits are
  // counted from after the open, which leaves only those of the run. The one handle still open
  // afterwards must be the given one, as closing it succeeds.
  int TrimInto(const std::string& backup) {
    disk_.AddFile(kBackup, backup);
    disk_.AddFile(kNew, "");
    EXPECT_EQ(disk_.Open(kNew, platform::OpenAccess::kWriteOnly, given_), 0);
    commits_before_ = disk_.commits();
    const int code =
        RunToEnd([&] { TrimLog(files_, console_, termination_, kBackup, kLog, "", given_); });
    EXPECT_FALSE(disk_.Exists(kLog));  // nothing opened the log by name
    EXPECT_EQ(disk_.OpenHandles(), 1u);
    EXPECT_EQ(disk_.Close(given_), 0);
    return code;
  }

  static constexpr const char* kNew = "C:\\PCB\\NEW";
  platform::Handle given_ = 0;
  std::size_t commits_before_ = 0;
};

TEST_F(GivenHandleTest, ARunThatEndsWell) {
  const std::string backup = Entries(40, "04-20-93");
  EXPECT_EQ(TrimInto(backup), 0);
  EXPECT_EQ(disk_.Content(kNew), backup);
  // Seven blocks are written but only one commit is made, at the end.
  EXPECT_EQ(disk_.commits(), commits_before_ + 1);
}

TEST_F(GivenHandleTest, ARunThatFails) {
  // One character over the limit is the shortest line that is refused.
  EXPECT_EQ(TrimInto("FIRST\r\n" + std::string(kLongestLine + 1, 'x') + "\r\n"),
            fatal::error::kIllegalFunctionCall);
  // The 7 bytes of the first line were still in a partly filled block when the run failed, so that
  // block is written out on failure too.
  EXPECT_EQ(disk_.Content(kNew), "FIRST\r\n");
}

TEST_F(TrimLogTest, ALineTooLongEndsTheRunWithWhatWasWritten) {
  disk_.AddFile(kBackup, "FIRST\r\n" + std::string(kLongestLine + 1, 'x') + "\r\n");
  EXPECT_EQ(Trim("04-13-93"), fatal::error::kIllegalFunctionCall);
  EXPECT_EQ(Reports(), (Texts{"Illegal function call"}));
  EXPECT_EQ(disk_.Content(kLog), "FIRST\r\n");
}

// Binary mode keeps the CR LF pairs as they are on every platform. If the file cannot be opened,
// the test is marked failed and an empty string comes back.
std::string SampleLog() {
  std::ifstream sample(std::string(LOPSHEAR_SOURCE_DIR) + "/samples/CALLER", std::ios::binary);
  EXPECT_TRUE(sample) << "samples/CALLER";
  return std::string((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
}

// The sample's CR LF lines, each with its line end, as they stand.
std::vector<std::string> RecordsOf(const std::string& log) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find("\r\n", at);
    // A tail without CR LF becomes a last record of its own, and the loop still moves forward.
    const std::size_t next = end == std::string::npos ? log.size() : end + 2;
    records.push_back(log.substr(at, next - at));
    at = next;
  }
  return records;
}

struct SampleCase {
  const char* cutoff;
  // The cut-off as YYMMDD, to order the sample's dates (all of the 1990s).
  const char* first_kept;
};

class SampleTrimTest : public TrimLogTest, public ::testing::WithParamInterface<SampleCase> {};

// The sample log: every entry dated before the cut-off goes, with all its
// lines, and every other record stays byte for byte, padding and all, in its
// order: the board reads the log by record number.
TEST_P(SampleTrimTest, KeepsEveryOtherRecordAsItStands) {
  const std::string content = SampleLog();
  disk_.AddFile(kBackup, content);
  EXPECT_EQ(Trim(GetParam().cutoff), 0);

  // Expected: the records from a date line before the cut-off up to the
  // next date line go.
  const std::regex date_line("^(\\d\\d)-(\\d\\d)-(\\d\\d) .*");
  // Dates in YYMMDD form sort as plain strings in order of time; as MM-DD-YY, 12-31-92 would come
  // after 01-01-93.
  const std::string first_kept = GetParam().first_kept;
  std::string expected;
  // Records ahead of the first date line belong to no entry and are kept.
  bool keep = true;
  std::size_t dropped_entries = 0;
  std::size_t kept_entries = 0;
  for (const std::string& record : RecordsOf(content)) {
    std::smatch date;
    // The line end has to come off first: the dot in the pattern matches neither CR nor LF, and
    // regex_match must match the whole text. This relies on each record ending in CR LF.
    const std::string text = record.substr(0, record.size() - 2);
    if (std::regex_match(text, date, date_line)) {
      // 12-31-92 becomes 921231, which is below 930101, so the entry goes; an equal date stays.
      // Undated records that follow leave keep as it is and share their entry's fate.
      keep = date[3].str() + date[1].str() + date[2].str() >= first_kept;
      (keep ? kept_entries : dropped_entries) += 1;
    }
    if (keep) expected += record;
  }
  EXPECT_GT(kept_entries, 0u);
  // Keeps the comparison from passing with nothing dropped. The cut-offs 930101 and 930315 must
  // drop something; 921101 is not held to that.
  if (first_kept > "921127") {
    EXPECT_GT(dropped_entries, 0u);
  }
  const std::string log = disk_.Content(kLog);
  EXPECT_EQ(log, expected);
  // 62 characters and the CR LF; a record of another length would shift all those after it for a
  // reader that seeks by number.
  for (const std::string& record : RecordsOf(log)) EXPECT_EQ(record.size(), 64u) << record;
}

INSTANTIATE_TEST_SUITE_P(CutOffs, SampleTrimTest,
                         ::testing::Values(SampleCase{"01-01-93", "930101"},
                                           SampleCase{"03-15-93", "930315"},
                                           SampleCase{"11-01-92", "921101"}),
                         [](const ::testing::TestParamInfo<SampleCase>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the form without hyphens is used, as in From930101.
                           return std::string("From") + info.param.first_kept;
                         });

// An empty answer keeps the whole sample, byte for byte.
TEST_F(TrimLogTest, AnEmptyAnswerLeavesTheSampleAsItWas) {
  const std::string content = SampleLog();
  disk_.AddFile(kBackup, content);
  EXPECT_EQ(Trim(""), 0);
  EXPECT_EQ(disk_.Content(kLog), content);
}

}  // namespace
}  // namespace lopshear::trim
