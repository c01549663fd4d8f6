// Unattended runs: no terminal, standard input and output redirected.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sys/stat.h>

#include "tests/e2e/batch_fixture.h"
#include "tests/e2e/batch_run.h"
#include "tests/e2e/caller_log_fixture.h"
#include "tests/e2e/expected_screens.h"
#include "tests/e2e/pty_session.h"

namespace lopshear::e2e {
namespace {

// Each test starts with a fresh CALLER of five entries, dated 11-30-92, 12-31-92, 01-01-93,
// 03-15-93 and 04-13-93. The number given to Trimmed is the index of the first entry kept, counted
// from 0.
class BatchTest : public LogInScratch {
 protected:
  // The report line at the end of the output, with its code position.
  static bool EndsWithReport(const std::string& out, const std::string& message) {
    // The message enters the pattern unescaped, so one with regex operators in it would need
    // escaping first. The two address parts may be any four upper-case hex digits.
    const std::regex report("\r\n" + message + " in module LOPSHEAR at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
    return std::regex_search(out, report);
  }
};

// Without an argument the program shows its usage and ends with status 0; the log is neither
// changed nor backed up.
TEST_F(BatchTest, UsageScreenAsPlainText) {
  const BatchResult result = Run({}, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            kBanner + "\r\n" + kNotice + "\r\n\r\n\r\n" +
                "LOPSHEAR 1.0   PCBoard Caller Log Size Controller\r\n\r\n\r\n" +
                "Parameters:    LOPSHEAR [drive:\\path\\filename]\r\n\r\n" +
                "                        (path & filename of caller log)\r\n\r\n" +
                "Example:\r\n\r\n" + "                lopshear c:\\pcb\\main\\caller\r\n\r\n" +
                "When prompted, enter the date (MM-DD-YY format) to delete up to.\r\n\r\n\r\n" +
                kNotice + "\r\n\r\n");
  EXPECT_EQ(scratch.Read("CALLER"), log);
  EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
}

// Compared as text, "12-31-92" would come after "01-01-93", so this passes only if the year
// decides. Entries 0 and 1 go, and the entry dated on the cut-off itself stays. The lower-case
// argument is shown in capitals.
TEST_F(BatchTest, NormalRunKeepsEntriesFromTheCutOffAcrossTheYear) {
  const BatchResult result = Run({"c:\\caller"}, "01-01-93\n");
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, BatchOutputBeforePrompt("C:\\CALLER", "C:") +
                            "01-01-93\r\nProcessing Caller Log File...\r\nCaller Log Lopsheared.\r\n");
  EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(YearBoundaryEntries(), 2));
}

// The answer ends with CR LF here and with LF alone elsewhere; both must be accepted. Entry 3,
// dated 03-15-93, is the first one kept.
TEST_F(BatchTest, CutOffWithoutLeadingZeroIsTheSameDate) {
  const BatchResult result = Run({"C:\\CALLER"}, "3-15-93\r\n");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(YearBoundaryEntries(), 3));
}

// The error must come before the backup is made, hence the check that CALLER.BAK does not exist.
TEST_F(BatchTest, ArgumentWithoutBackslashTouchesNothing) {
  const BatchResult result = Run({"C:CALLER"}, "01-01-93\n");
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.out.substr(0, kBanner.size()), kBanner);
  EXPECT_TRUE(result.out.find(kNotice + "\r\n\r\n\r\nIllegal function call in module LOPSHEAR") !=
              std::string::npos) << result.out;
  EXPECT_TRUE(EndsWithReport(result.out, "Illegal function call")) << result.out;
  EXPECT_EQ(scratch.Read("CALLER"), log);
  EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
}

TEST_F(BatchTest, InterpreterThatCannotStartLeavesTheLog) {
  // Run removes the inherited COMSPEC and then sets this one, so the program does see the bad
  // path.
  const BatchResult result = Run({"C:\\CALLER"}, "01-01-93\n", {"COMSPEC=C:\\NOWHERE.COM"});
  EXPECT_EQ(result.status, 5);
  EXPECT_TRUE(result.out.find("Backing up C:\\CALLER...\r\n\r\nIllegal function call") !=
              std::string::npos) << result.out;
  EXPECT_EQ(scratch.Read("CALLER"), log);
  EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
}

// The answer has no line end, so a complete date still does not count as given. The backup is made
// before the prompt, which is why both files hold the full log.
TEST_F(BatchTest, InputEndingBeforeTheAnswerLeavesLogAndBackup) {
  const BatchResult result = Run({"C:\\CALLER"}, "01-01-93");
  EXPECT_EQ(result.status, 62);
  EXPECT_TRUE(EndsWithReport(result.out, "Input past end of file")) << result.out;
  EXPECT_EQ(scratch.Read("CALLER"), log);
  EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
}

// On POSIX, removing a file needs write permission on its folder, not on the file, so this pins
// that the log's own mode counts too. The failure comes after the backup, which therefore exists.
TEST_F(BatchTest, ReadOnlyLogIsNotRemoved) {
  chmod(scratch.File("CALLER").c_str(), 0444);
  const BatchResult result = Run({"C:\\CALLER"}, "01-01-93\n");
  EXPECT_EQ(result.status, 75);
  EXPECT_TRUE(EndsWithReport(result.out, "Path/File access error")) << result.out;
  EXPECT_EQ(scratch.Read("CALLER"), log);
  EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
}

// The existing CALLER must not be touched or backed up in place of the missing file.
TEST_F(BatchTest, MissingLogIsReportedAndNothingIsLost) {
  const BatchResult result = Run({"C:\\NOLOG"}, "01-01-93\n");
  EXPECT_EQ(result.status, 53) << result.out;
  EXPECT_TRUE(EndsWithReport(result.out, "File not found")) << result.out;
  EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
  EXPECT_EQ(scratch.Read("CALLER"), log);
}

TEST_F(BatchTest, LogThatIsItsOwnBackupIsKept) {
  // The log named here is the very file the backup would be written to, so copying would put it
  // onto itself.
  scratch.Write("CALLER.BAK", log);
  const BatchResult result = Run({"C:\\CALLER.BAK"}, "01-01-93\n");
  EXPECT_EQ(result.status, 92);
  EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
}

TEST_F(BatchTest, WildcardLogIsRefusedBeforeCopying) {
  // The pattern would match CALLER, so the untouched log and the absent backup show that it is not
  // expanded.
  const BatchResult result = Run({"C:\\CALL*"}, "01-01-93\n");
  EXPECT_EQ(result.status, 93);
  EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
  EXPECT_EQ(scratch.Read("CALLER"), log);
}

// --help is the plain text of the options, apart from the usage screen.
TEST_F(BatchTest, HelpIsNotTheUsageScreenAndVersionNamesTheLicence) {
  // This run only supplies the usage screen that the help text must differ from.
  const BatchResult usage = Run({}, "");
  const BatchResult help = Run({"--help"}, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out, usage.out);
  EXPECT_TRUE(help.out.starts_with("Usage: lopshear ")) << help.out;
  const BatchResult version = Run({"--version"}, "");
  EXPECT_EQ(version.status, 0);
  // Line ends are plain LF here, unlike the CR LF of the screens.
  EXPECT_EQ(version.out, "lopshear 1.0\nCopyright 2026 the Lopshear developers; MIT licence, no warranty.\n");
  EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
  EXPECT_EQ(scratch.Read("CALLER"), log);
}

// The stages of the main path that can fail in an unattended run, each
// leaving the log recoverable: unchanged, or beside an exact backup.
TEST_F(BatchTest, LogPathThatCannotGoIntoTheCopyCommand) {
  struct Case {
    const char* name;
    std::string argument;
    int status;
  };
  // The last path has 3 + 60 + 1 + 60 + 7 = 131 characters and ends with the same status as an
  // interpreter that cannot start; the other three share status 64.
  const std::vector<Case> cases = {
      {"tab", "C:\\CAL\tLER", 64},
      {"plus sign", "C:\\CAL+LER", 64},
      {"inner blank", "C:\\CAL LER", 64},
      {"command too long", "C:\\" + std::string(60, 'D') + "\\" + std::string(60, 'E') + "\\CALLER", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BatchResult result = Run({c.argument}, "01-01-93\n");
    EXPECT_EQ(result.status, c.status) << result.out;
    // The first message must appear and the second must not, which places the failure between the
    // start of the backup and its completion.
    EXPECT_NE(result.out.find("Backing up "), std::string::npos);
    EXPECT_TRUE(result.out.find("Back up filename is") == std::string::npos) << result.out;
    // All cases share one folder, so a case that changed the log or left a backup would also upset
    // those after it.
    EXPECT_EQ(scratch.Read("CALLER"), log);
    EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
  }
}

}  // namespace
}  // namespace lopshear::e2e

namespace lopshear::e2e {
namespace {

// An interpreter path of random bytes is a path like any other: it names no
// program, the backup is not made, and the log stays.
TEST(BatchComspec, RandomBytesNameNoProgramAndTheLogStays) {
  // The fixed seed repeats the same paths on every run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 random(2026);
  // Zero is left out because an environment entry is a C string and would be cut off there. A
  // length of 0 is allowed and sets COMSPEC to nothing.
  std::uniform_int_distribution<int> byte(1, 255);
  std::uniform_int_distribution<int> length(0, 200);
  for (int i = 0; i < 20; ++i) {
    // A new folder for each round keeps one round's files from affecting the next.
    ScratchDirectory scratch;
    const std::string log = CallerLog(YearBoundaryEntries());
    scratch.Write("CALLER", log);
    std::string comspec;
    for (int n = length(random); n > 0; --n) comspec.push_back(static_cast<char>(byte(random)));
    BatchOptions options;
    options.arguments = {"C:\\CALLER"};
    options.directory = scratch.path();
    options.input = "01-01-93\n";
    options.environment = {"COMSPEC=" + comspec};
    options.unset = {"LOPSHEAR_DRIVES"};
    const BatchResult result = RunBatch(options);
    // Either status is accepted, since the random bytes decide how the path fails; the log must be
    // intact in both cases.
    EXPECT_TRUE(result.status == 5 || result.status == 90) << result.status << result.out;
    EXPECT_EQ(scratch.Read("CALLER"), log);
  }
}

}  // namespace
}  // namespace lopshear::e2e
