// The operator's side of unattended runs: answers that are no date, the
// command line's options, and the reason lines on standard error.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/batch_fixture.h"
#include "tests/e2e/batch_run.h"
#include "tests/e2e/caller_log_fixture.h"
#include "tests/e2e/pty_session.h"

namespace lopshear::e2e {
namespace {

const std::string kTryHelp = "Try 'lopshear --help'";

class OperatorTest : public LogInScratch {
 protected:
  void ExpectLogUntouched() {
    EXPECT_EQ(scratch.Read("CALLER"), log);
  }
};

const char* const kBadAnswers[] = {"13-01-25", "9/25/25", "2025-09-25", "abc", "00-10-93",
                                   "04-32-93", "04-13-931"};

TEST_F(OperatorTest, AnswerThatIsNoDateIsAskedAgain) {
  for (const char* bad : kBadAnswers) {
    SCOPED_TRACE(bad);
    scratch.Write("CALLER", log);
    const BatchResult result = Run({"C:\\CALLER"}, std::string(bad) + "\n01-01-93\n");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find(std::string("? ") + bad + "\r\n\r\nRedo from start\r\n"
                              "Date to delete prior to (format is MM-DD-YY) : ? 01-01-93\r\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(scratch.Read("CALLER"), Trimmed(YearBoundaryEntries(), 2));
  }
}

TEST_F(OperatorTest, AnswerThatIsNoDateAndThenTheEndOfInputLeavesTheLog) {
  for (const char* bad : kBadAnswers) {
    SCOPED_TRACE(bad);
    const BatchResult result = Run({"C:\\CALLER"}, std::string(bad) + "\n");
    EXPECT_EQ(result.status, 62) << result.out;
    EXPECT_NE(result.out.find("Redo from start"), std::string::npos);
    ExpectLogUntouched();
    EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
  }
}

TEST_F(OperatorTest, UsageErrorsGoToStandardErrorWithStatus2) {
  const std::vector<std::vector<std::string>> command_lines = {
      {"--bogus", "C:\\CALLER"},
      {"--bogus"},
      {"-h"},
      {"--before"},
      {"C:\\CALLER", "--before"},
      {"--before", "13-01-93", "C:\\CALLER"},
      {"--before", "2025-09-25", "C:\\CALLER"},
      {"--before", "", "C:\\CALLER"},
      {"--before=04-13-93,x", "C:\\CALLER"},
      {"--keep-days", "x", "C:\\CALLER"},
      {"--keep-days", "-1", "C:\\CALLER"},
      {"--keep-days", "36501", "C:\\CALLER"},
      {"--keep-days=", "C:\\CALLER"},
      {"--keep-days", "30", "--before", "01-01-93", "C:\\CALLER"},
      {"--dry-run"},
      {"--dry-run=yes", "C:\\CALLER"},
      {"--help=all"},
  };
  for (const auto& arguments : command_lines) {
    std::string shown;
    for (const auto& argument : arguments) shown += "[" + argument + "]";
    SCOPED_TRACE(shown);
    const BatchResult result = Run(arguments, "01-01-93\n");
    if (arguments.front() == "-h") {
      // A single dash begins no option: a log path without a backslash.
      EXPECT_EQ(result.status, 5);
      EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
      continue;
    }
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("lopshear: ")) << result.err;
    EXPECT_NE(result.err.find(kTryHelp), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
    EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
    ExpectLogUntouched();
  }
}

TEST_F(OperatorTest, HelpAndVersionArePlainText) {
  const BatchResult help = Run({"--help"}, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.find_first_of("\x1b\r"), std::string::npos) << "no escape sequence, LF ends";
  for (const char* text : {"'C:\\PCB\\MAIN\\CALLER'", "--before DATE", "--keep-days N", "--dry-run",
                           "--version", "LOPSHEAR_DRIVES", "LOPSHEAR_COMMAND_DIR", "COMSPEC",
                           "NO_COLOR", "TERM"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  EXPECT_EQ(Run({"C:\\CALLER", "--help"}, "").out, help.out) << "wherever it stands";

  const BatchResult version = Run({"--version"}, "");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("lopshear 1.0\n")) << version.out;
  EXPECT_NE(version.out.find("MIT licence"), std::string::npos) << version.out;
  EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
}

TEST_F(OperatorTest, BeforeGivesTheSameOutputAsTheAnswerPipedIn) {
  for (const char* date : {"01-01-93", "3-15-93", "  \"04-13-93\"  "}) {
    SCOPED_TRACE(date);
    scratch.Write("CALLER", log);
    const BatchResult piped = Run({"C:\\CALLER"}, std::string(date) + "\n");
    const std::string piped_log = scratch.Read("CALLER");
    scratch.Write("CALLER", log);
    const BatchResult given = Run({"--before", date, "C:\\CALLER"}, "");
    EXPECT_EQ(given.status, 0) << given.out << given.err;
    EXPECT_EQ(given.out, piped.out);
    EXPECT_EQ(scratch.Read("CALLER"), piped_log);
    scratch.Write("CALLER", log);
    EXPECT_EQ(Run({"C:\\CALLER", std::string("--before=") + date}, "02-02-02\n").out, piped.out)
        << "after the path, in the joined form, and standard input unread";
  }
}

std::string DateDaysAgo(int days) {
  using namespace std::chrono;
  const std::time_t now = std::time(nullptr);
  const std::tm local = *std::localtime(&now);
  const year_month_day today{year{local.tm_year + 1900}, month{unsigned(local.tm_mon + 1)},
                             day{unsigned(local.tm_mday)}};
  const year_month_day then{sys_days{today} - std::chrono::days{days}};
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%02d", unsigned(then.month()), unsigned(then.day()),
                int(then.year()) % 100);
  return text;
}

TEST_F(OperatorTest, KeepDaysCutsOffAtTodayLessTheDays) {
  std::vector<LogEntry> entries;
  for (int days : {400, 31, 30, 29, 0}) entries.push_back({DateDaysAgo(days), {"Node 1"}});
  scratch.Write("CALLER", CallerLog(entries));
  const BatchResult result = Run({"--keep-days", "30", "C:\\CALLER"}, "");
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("? " + DateDaysAgo(30) + "\r\n"), std::string::npos) << result.out;
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(entries, 2));

  scratch.Write("CALLER", CallerLog(entries));
  EXPECT_EQ(Run({"--keep-days=0", "C:\\CALLER"}, "").status, 0);
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(entries, 4));

  scratch.Write("CALLER", CallerLog(entries));
  const BatchResult century = Run({"--keep-days", "36500", "C:\\CALLER"}, "");
  EXPECT_EQ(century.status, 0);
  EXPECT_TRUE(std::regex_search(century.out, std::regex("\\? \\d\\d-\\d\\d-19\\d\\d\r\n")))
      << "a year a century back keeps its four digits: " << century.out;
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(entries, 0));
}

struct Figures {
  long entries = -1, lines = -1, bytes = -1;
};

Figures FiguresAfter(const std::string& out, const std::string& label) {
  const std::regex line(label + " +(\\d+) entr(y|ies), (\\d+) lines?, (\\d+) bytes?\r\n");
  std::smatch match;
  if (!std::regex_search(out, match, line)) return {};
  return {std::stol(match[1]), std::stol(match[3]), std::stol(match[4])};
}

long CountLines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

TEST_F(OperatorTest, DryRunChangesNothingAndItsFiguresAgreeWithARealRun) {
  struct stat before {};
  ASSERT_EQ(stat(scratch.File("CALLER").c_str(), &before), 0);
  struct Way {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
  };
  const Way ways[] = {
      {"prompt", {"--dry-run", "C:\\CALLER"}, "01-01-93\n"},
      {"before", {"C:\\CALLER", "--dry-run", "--before", "01-01-93"}, ""},
  };
  Figures kept;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const BatchResult result = Run(way.arguments, way.input);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    kept = FiguresAfter(result.out, "Kept:");
    const Figures dropped = FiguresAfter(result.out, "Dropped:");
    EXPECT_EQ(kept.entries, 3);
    EXPECT_EQ(dropped.entries, 2);
    EXPECT_EQ(kept.lines + dropped.lines, CountLines(log));
    EXPECT_NE(result.out.find("First kept date line: 01-01-93 (10:15) TEST CALLER (SOMEWHERE, ST)\r\n"),
              std::string::npos) << result.out;
    struct stat after {};
    ASSERT_EQ(stat(scratch.File("CALLER").c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
    ExpectLogUntouched();
  }
  // Every entry is older than today: the dry run tells the refusal of the
  // real run.
  const BatchResult keep_days = Run({"--dry-run", "--keep-days", "0", "C:\\CALLER"}, "");
  EXPECT_EQ(keep_days.status, 97);
  EXPECT_NE(keep_days.out.find("Cut-off drops every entry, log kept in module LOPSHEAR"),
            std::string::npos)
      << keep_days.out;
  EXPECT_EQ(keep_days.out.find("Kept:"), std::string::npos);
  ExpectLogUntouched();

  ASSERT_EQ(Run({"C:\\CALLER"}, "01-01-93\n").status, 0);
  const std::string trimmed = scratch.Read("CALLER");
  EXPECT_EQ(kept.bytes, static_cast<long>(trimmed.size()));
  EXPECT_EQ(kept.lines, CountLines(trimmed));
}

TEST_F(OperatorTest, DryRunOfAMissingLogIsAReport) {
  const BatchResult result = Run({"--dry-run", "--before", "01-01-93", "C:\\NOLOG"}, "");
  EXPECT_EQ(result.status, 53) << result.out;
  EXPECT_NE(result.err.find("lopshear: File not found (error 53)"), std::string::npos) << result.err;
  EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
}

// Each report the program gives on the host, with standard output and
// standard error two different pipes: one reason line each.
TEST_F(OperatorTest, EachReportIsFollowedByItsReasonLine) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    std::vector<std::string> environment;
    int status;
    std::string report;
    std::string remedy;
  };
  const std::string long_path =
      "C:\\" + std::string(60, 'D') + "\\" + std::string(60, 'E') + "\\CALLER";
  const std::vector<Case> cases = {
      {"no backslash", {"C:CALLER"}, "", {}, 5, "Illegal function call", "quote the path"},
      {"host path", {"/srv/bbs/CALLER"}, "", {}, 5, "Illegal function call", "LOPSHEAR_DRIVES"},
      {"missing interpreter", {"C:\\CALLER"}, "", {"LOPSHEAR_COMMAND_DIR=/nonexistent"}, 5,
       "Illegal function call", "LOPSHEAR_COMMAND_DIR"},
      {"COMSPEC", {"C:\\CALLER"}, "", {"COMSPEC=C:\\NOWHERE.COM"}, 5, "Illegal function call",
       "COMSPEC"},
      {"too long", {long_path}, "", {}, 5, "Illegal function call", "too long"},
      {"bad name", {"C:\\CAL+LER"}, "", {}, 64, "Bad file name", "copy command"},
      {"wildcards", {"C:\\CALL*"}, "", {}, 93, "Wildcards in log name, log kept", "* or ?"},
      {"own backup", {"C:\\CALLER.BAK"}, "", {}, 92, "Log is its own backup, log kept", "rename"},
      {"missing log", {"C:\\NOLOG"}, "01-01-93\n", {}, 53, "File not found", "'C:\\NOLOG'"},
      {"drive not mapped", {"E:\\CALLER"}, "01-01-93\n", {}, -1, "", "drive E: is not mapped"},
      {"input ended", {"C:\\CALLER"}, "", {}, 62, "Input past end of file", "--before"},
      {"break", {"C:\\CALLER"}, "04-1\x03", {}, 130, "*Break*", "the log is as it was"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch.Write("CALLER", log);
    const BatchResult result = Run(c.arguments, c.input, c.environment);
    if (c.status >= 0) {
      EXPECT_EQ(result.status, c.status) << result.out;
    }
    EXPECT_EQ(CountLines(result.err), 1) << result.err;
    const std::string head =
        c.status == 130 || c.status < 0 ? "lopshear: " + c.report
                                        : "lopshear: " + c.report + " (error " +
                                              std::to_string(c.status) + ")";
    EXPECT_TRUE(result.err.starts_with(head)) << result.err;
    EXPECT_NE(result.err.find(c.remedy), std::string::npos) << result.err;
    ExpectLogUntouched();
  }
}

TEST_F(OperatorTest, ReadOnlyLogNamesTheHostFile) {
  chmod(scratch.File("CALLER").c_str(), 0444);
  const BatchResult result = Run({"C:\\CALLER"}, "01-01-93\n");
  EXPECT_EQ(result.status, 75);
  EXPECT_TRUE(result.err.starts_with("lopshear: Path/File access error (error 75)")) << result.err;
  EXPECT_EQ(CountLines(result.err), 1);
}

TEST_F(OperatorTest, LogLockedByAnotherProgramSaysSo) {
  const int fd = open(scratch.File("CALLER").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
  const BatchResult result = Run({"--dry-run", "--before", "01-01-93", "C:\\CALLER"}, "");
  close(fd);
  EXPECT_EQ(result.status, 70) << result.out;
  EXPECT_TRUE(result.err.starts_with("lopshear: Permission denied (error 70)")) << result.err;
  EXPECT_NE(result.err.find("lock"), std::string::npos) << result.err;
  ExpectLogUntouched();
}

TEST_F(OperatorTest, NoReasonLineAfterANormalRunOrTheUsageScreen) {
  EXPECT_EQ(Run({}, "").err, "");
  EXPECT_EQ(Run({"C:\\CALLER"}, "01-01-93\n").err, "");
}

// Standard error into the file that standard output goes to: that file
// holds exactly the report, as without the reason line.
TEST_F(OperatorTest, NoReasonLineWhereStandardErrorIsStandardOutput) {
  BatchOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", "exec \"$0\" C:CALLER >out.txt 2>&1", ProgramPath()};
  options.directory = scratch.path();
  options.unset = {"COMSPEC", "LOPSHEAR_DRIVES"};
  const BatchResult result = RunBatch(options);
  EXPECT_EQ(result.status, 5);
  const std::string out = scratch.Read("out.txt");
  EXPECT_TRUE(std::regex_search(
      out, std::regex("\r\nIllegal function call in module LOPSHEAR at address [0-9A-F:]{9}\r\n$")))
      << out;
  EXPECT_EQ(out.find("lopshear:"), std::string::npos) << out;

  options.arguments = {"-c", "exec \"$0\" C:CALLER >out.txt 2>>out.txt", ProgramPath()};
  EXPECT_EQ(RunBatch(options).status, 5);
  EXPECT_EQ(scratch.Read("out.txt").find("lopshear:"), std::string::npos) << "the same file, opened twice";
}

// At a terminal: a reason line goes nowhere while standard error is the
// terminal, and not at all while standard output is.
TEST_F(OperatorTest, NoReasonLineOnTheConsole) {
  SessionOptions options;
  options.program = "/bin/sh";
  options.directory = scratch.path();
  options.environment = {"LOPSHEAR_DRIVES="};
  options.arguments = {"-c", "exec \"$0\" C:CALLER >out.txt", ProgramPath()};
  {
    PtySession session(options);
    EXPECT_EQ(session.WaitForExit(), 5);
    EXPECT_EQ(session.ScreenText().find("lopshear:"), std::string::npos) << session.ScreenText();
    EXPECT_NE(scratch.Read("out.txt").find("Illegal function call"), std::string::npos);
  }
  options.arguments = {"-c", "exec \"$0\" C:CALLER 2>err.txt", ProgramPath()};
  {
    PtySession session(options);
    EXPECT_EQ(session.PressKeyUntilExit(), 5);
    EXPECT_NE(session.ScreenText().find("Illegal function call"), std::string::npos);
    EXPECT_EQ(scratch.Read("err.txt"), "");
  }
}

TEST_F(OperatorTest, AnswerThatIsNoDateAtTheTerminal) {
  SessionOptions options;
  options.arguments = {"C:\\CALLER"};
  options.directory = scratch.path();
  options.environment = {"LOPSHEAR_DRIVES="};
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("(format is MM-DD-YY) : ?")) << session.ScreenText();
  session.Send("13-01-25\r");
  ASSERT_TRUE(session.WaitForText("Redo from start")) << session.ScreenText();
  session.Settle();
  session.Send("01-01-93\r");
  ASSERT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(YearBoundaryEntries(), 2));
}

}  // namespace
}  // namespace lopshear::e2e
