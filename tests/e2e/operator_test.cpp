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

// The hint that a usage error ends with. The usage test looks for it in standard error and also
// counts two line feeds there, so the message and this hint have to stay one line apiece.
const std::string kTryHelp = "Try 'lopshear --help'";

// Holds what the tests below share. The log on disk and the string log start out equal, so a test
// that trims CALLER or writes other entries into it must write log back before it compares again.
class OperatorTest : public LogInScratch {
 protected:
  // Compares whole contents, so a changed line end or a lost last byte fails as surely as a
  // dropped entry. It says nothing of a rewrite with the same bytes; the dry-run test checks the
  // times and the inode for that.
  void ExpectLogUntouched() {
    EXPECT_EQ(scratch.Read("CALLER"), log);
  }
};

// One way of being wrong apiece: month 13, slashes, the year first, no digits, month 00, day 32, a
// year of three digits. A month of one digit is no error as such: 3-15-93 is accepted further
// down.
const char* const kBadAnswers[] = {"13-01-25", "9/25/25", "2025-09-25", "abc", "00-10-93",
                                   "04-32-93", "04-13-931"};

// Both answers go in at once through standard input, so the program must refuse the first line and
// still find the second one unread.
TEST_F(OperatorTest, AnswerThatIsNoDateIsAskedAgain) {
  for (const char* bad : kBadAnswers) {
    SCOPED_TRACE(bad);
    // The good answer trims the log in every round, so the next round needs the full log again.
    scratch.Write("CALLER", log);
    const BatchResult result = Run({"C:\\CALLER"}, std::string(bad) + "\n01-01-93\n");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // The piped answer is echoed after the question mark, then come an empty line, the complaint
    // and the whole prompt again. The match is one unbroken string, so nothing else may be printed
    // between them.
    EXPECT_NE(result.out.find(std::string("? ") + bad + "\r\n\r\nRedo from start\r\n"
                              "Date to delete prior to (format is MM-DD-YY) : ? 01-01-93\r\n"),
              std::string::npos)
        << result.out;
    // The second argument is how many entries go from the front. The cut-off 01-01-93 drops two of
    // the five and keeps the entry dated 01-01-93 itself.
    EXPECT_EQ(scratch.Read("CALLER"), Trimmed(YearBoundaryEntries(), 2));
  }
}

// Without a second line the repeated question meets the end of input, which is error 62. The log
// is not written back between rounds because no round may change it.
TEST_F(OperatorTest, AnswerThatIsNoDateAndThenTheEndOfInputLeavesTheLog) {
  for (const char* bad : kBadAnswers) {
    SCOPED_TRACE(bad);
    const BatchResult result = Run({"C:\\CALLER"}, std::string(bad) + "\n");
    EXPECT_EQ(result.status, 62) << result.out;
    EXPECT_NE(result.out.find("Redo from start"), std::string::npos);
    ExpectLogUntouched();
    // The backup is there although no date was ever accepted: the copy is made before the question
    // is answered.
    EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
  }
}

// A valid date waits on standard input in each run. If a bad option were passed over, the run
// could go on and trim the log, and the checks for the backup and the log would show it.
TEST_F(OperatorTest, UsageErrorsGoToStandardErrorWithStatus2) {
  // The cases cover unknown options before and after the path, a missing or empty value, values
  // that are no date or no number of days, two cut-offs at once, a value for an option that takes
  // none, and --dry-run without a path. 36501 is one above the largest number of days accepted,
  // 36500.
  const std::vector<std::vector<std::string>> command_lines = {
      {"--bogus", "C:\\CALLER"},
      {"--bogus"},
      {"-x"},
      {"-v", "C:\\X\\CALLER"},
      {"C:\\CALLER", "-"},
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
    // The brackets make an empty argument visible in a failure message: --before with an empty
    // date shows as [--before][].
    for (const auto& argument : arguments) shown += "[" + argument + "]";
    SCOPED_TRACE(shown);
    const BatchResult result = Run(arguments, "01-01-93\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("lopshear: ")) << result.err;
    EXPECT_NE(result.err.find(kTryHelp), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
    // No backup means that the run ended before the copy step, not merely before the trim.
    EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
    ExpectLogUntouched();
  }
  // The loop checks just the shape of the message. This run pins the wording, and that the option
  // is named rather than the path after it.
  const BatchResult single_dash = Run({"-v", "C:\\X\\CALLER"}, "");
  EXPECT_TRUE(single_dash.err.starts_with("lopshear: unknown option '-v'\n")) << single_dash.err;
}

TEST_F(OperatorTest, HelpAndVersionArePlainText) {
  const BatchResult help = Run({"--help"}, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // Help is read through pipes and pagers on the host, so it must hold neither an escape character
  // nor a carriage return, unlike the CR LF output of a run.
  EXPECT_EQ(help.out.find_first_of("\x1b\r"), std::string::npos) << "no escape sequence, LF ends";
  for (const char* text : {"'C:\\PCB\\MAIN\\CALLER'", "--before DATE", "--keep-days N", "--dry-run",
                           "--version", "LOPSHEAR_DRIVES", "LOPSHEAR_COMMAND_DIR", "COMSPEC",
                           "NO_COLOR", "TERM", "TZ", "LC_ALL", "LC_CTYPE", "LANG", "-h, --help",
                           "-V, --version"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  EXPECT_EQ(Run({"C:\\CALLER", "--help"}, "").out, help.out) << "wherever it stands";
  EXPECT_EQ(Run({"-h"}, "").out, help.out);

  const BatchResult version = Run({"--version"}, "");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("lopshear 1.0\n")) << version.out;
  EXPECT_NE(version.out.find("MIT licence"), std::string::npos) << version.out;
  // The version option wins over a path beside it: the log is named here, yet the checks below
  // find no backup and no trim.
  const BatchResult short_version = Run({"-V", "C:\\CALLER"}, "");
  EXPECT_EQ(short_version.status, 0);
  EXPECT_EQ(short_version.out, version.out);
  EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
  ExpectLogUntouched();
}

// Compares two routes to one cut-off: the answer on standard input and the option. Their output
// must match byte for byte, the echoed answer included, and so must the trimmed logs.
TEST_F(OperatorTest, BeforeGivesTheSameOutputAsTheAnswerPipedIn) {
  // The last date has blanks and quotes around it, so the option has to accept the same loose
  // spelling as the prompt does.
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
    // The date on standard input is a decoy. If the program read it, the cut-off shown would be
    // 02-02-02 and the output would differ from the piped run.
    EXPECT_EQ(Run({"C:\\CALLER", std::string("--before=") + date}, "02-02-02\n").out, piped.out)
        << "after the path, in the joined form, and standard input unread";
  }
}

// Writes the local date some days back as MM-DD-YY, the form of the log's date lines and of the
// cut-off on the screen.
std::string DateDaysAgo(int days) {
  using namespace std::chrono;
  const std::time_t now = std::time(nullptr);
  const std::tm local = *std::localtime(&now);
  const year_month_day today{year{local.tm_year + 1900}, month{unsigned(local.tm_mon + 1)},
                             day{unsigned(local.tm_mday)}};
  // The subtraction is made on calendar days, not on seconds, so a day of 23 or 25 hours at a
  // clock change cannot shift the result. Going through sys_days also carries over months: one day
  // before 03-01-93 is 02-28-93.
  const year_month_day then{sys_days{today} - std::chrono::days{days}};
  char text[16];
  // The year keeps its last two digits, so 2025 gives 25. Eight characters and the terminating
  // zero fit the buffer.
  std::snprintf(text, sizeof text, "%02u-%02u-%02d", unsigned(then.month()), unsigned(then.day()),
                int(then.year()) % 100);
  return text;
}

TEST_F(OperatorTest, KeepDaysCutsOffAtTodayLessTheDays) {
  std::vector<LogEntry> entries;
  // Oldest first, with entries on both sides of the 30-day limit and one right on it. That shows
  // whether the limit day itself is kept.
  for (int days : {400, 31, 30, 29, 0}) entries.push_back({DateDaysAgo(days), {"Node 1"}});
  scratch.Write("CALLER", CallerLog(entries));
  const BatchResult result = Run({"--keep-days", "30", "C:\\CALLER"}, "");
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("? " + DateDaysAgo(30) + "\r\n"), std::string::npos) << result.out;
  // Two entries go, those of 400 and 31 days ago. The one exactly 30 days old stays, since the
  // cut-off deletes what is prior to it.
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(entries, 2));

  scratch.Write("CALLER", CallerLog(entries));
  EXPECT_EQ(Run({"--keep-days=0", "C:\\CALLER"}, "").status, 0);
  // With 0 days the cut-off is today: four entries go and today's stays.
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(entries, 4));

  scratch.Write("CALLER", CallerLog(entries));
  // 36500 days is 100 times 365, short of a century by its leap days: from 06-01-2025 it reaches
  // 06-26-1925. Two digits would read as 25, the same as this century's year.
  const BatchResult century = Run({"--keep-days", "36500", "C:\\CALLER"}, "");
  EXPECT_EQ(century.status, 0);
  EXPECT_TRUE(std::regex_search(century.out, std::regex("\\? \\d\\d-\\d\\d-19\\d\\d\r\n")))
      << "a year a century back keeps its four digits: " << century.out;
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(entries, 0));
}

// Today's date is the local one that TZ gives: fourteen hours east and
// twelve hours west of UTC never fall on the same day.
TEST_F(OperatorTest, TodayIsTheDateOfTheTimeZone) {
  // An entry of 2079 is kept by any cut-off of today's.
  std::vector<LogEntry> entries = YearBoundaryEntries();
  entries.push_back({"12-31-79", {"Node 1   2400 bps"}});
  scratch.Write("CALLER", CallerLog(entries));
  std::string cutoffs[2];
  // In the TZ form of POSIX the sign counts westward, so EAST-14 is ahead of UTC and WEST+12
  // behind it. They lie 26 hours apart: at 11:00 UTC on the 5th it is 01:00 on the 6th in one and
  // 23:00 on the 4th in the other.
  const char* const zones[2] = {"TZ=EAST-14", "TZ=WEST+12"};
  for (int i = 0; i < 2; ++i) {
    // A dry run leaves the log alone, so both zones start from the same entries without writing
    // them again.
    const BatchResult result = Run({"--dry-run", "--keep-days", "0", "C:\\CALLER"}, "", {zones[i]});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    std::smatch found;
    // The match refers into result.out, which therefore has to live until the date is copied out
    // below. A missing cut-off ends the test here; otherwise an empty string would be compared.
    ASSERT_TRUE(std::regex_search(result.out, found, std::regex("\\? (\\d\\d-\\d\\d-\\d\\d)\r\n")))
        << result.out;
    cutoffs[i] = found[1];
  }
  EXPECT_NE(cutoffs[0], cutoffs[1]);
}

// Figures stay at -1 when they could not be read, a value no count can have, so a missing report
// line fails the comparisons and does not pass as zero.
struct Figures {
  long entries = -1, lines = -1, bytes = -1;
};

// Reads one line of the dry run's report. The label goes into the pattern as it stands, so a
// character special to regular expressions would need escaping.
Figures FiguresAfter(const std::string& out, const std::string& label) {
  const std::regex line(label + " +(\\d+) entr(y|ies), (\\d+) lines?, (\\d+) bytes?\r\n");
  std::smatch match;
  if (!std::regex_search(out, match, line)) return {};
  // Group 2 is the ending of the word entry or entries, so the numbers are groups 1, 3 and 4.
  // "Kept: 3 entries, 40 lines, 2000 bytes" gives 3, 40 and 2000.
  return {std::stol(match[1]), std::stol(match[3]), std::stol(match[4])};
}

// Counts line feeds: CR LF counts once, and a last line without a line end is not counted.
long CountLines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// The order matters: the dry runs come first and must leave the log whole, then one real run trims
// it and its result is held against the figures they foretold.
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
  // Declared outside the loop because the figures of the last dry run are compared with the real
  // run at the end.
  Figures kept;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const BatchResult result = Run(way.arguments, way.input);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    kept = FiguresAfter(result.out, "Kept:");
    const Figures dropped = FiguresAfter(result.out, "Dropped:");
    EXPECT_EQ(kept.entries, 3);
    EXPECT_EQ(dropped.entries, 2);
    // Every line of the log must be counted on one side or the other, with none lost or counted
    // twice at the cut.
    EXPECT_EQ(kept.lines + dropped.lines, CountLines(log));
    EXPECT_NE(result.out.find("First kept date line: 01-01-93 (10:15) TEST CALLER (SOMEWHERE, ST)\r\n"),
              std::string::npos) << result.out;
    struct stat after {};
    ASSERT_EQ(stat(scratch.File("CALLER").c_str(), &after), 0);
    // Equal contents would not reveal a rewrite. The modification time shows a write, the change
    // time a change of mode or name, and the inode a new file put in the log's place.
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

  // The real run has to be the last one, since it trims the log that the checks above expect
  // whole.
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
  // A status of -1 means that the status is not checked. The report is what the reason line opens
  // with, and the remedy is a piece of the advice that must follow in the same line.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    std::vector<std::string> environment;
    int status;
    std::string report;
    std::string remedy;
  };
  // The path has 131 characters: 3 for the drive, 60 and 60 for the folders, 1 between them and 7
  // for the log with its backslash.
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
    // Builds the start of the reason line. Status 53 gives "lopshear: File not found (error 53)";
    // a break has no error number and gives "lopshear: *Break*"; the unmapped drive has an empty
    // report, so just the program's name is checked here and the remedy has to prove the rest.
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
  // Reading stays allowed and writing does not, so the log can be found and read, and the refusal
  // concerns the writing.
  chmod(scratch.File("CALLER").c_str(), 0444);
  const BatchResult result = Run({"C:\\CALLER"}, "01-01-93\n");
  EXPECT_EQ(result.status, 75);
  EXPECT_TRUE(result.err.starts_with("lopshear: Path/File access error (error 75)")) << result.err;
  EXPECT_EQ(CountLines(result.err), 1);
}

TEST_F(OperatorTest, LogLockedByAnotherProgramSaysSo) {
  // Opened for writing as well, because a write lock needs a descriptor that may write.
  const int fd = open(scratch.File("CALLER").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The braces set the length to zero, which for fcntl means up to the end of the file however far
  // it grows; with the start at 0 the lock covers the whole log.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // The lock belongs to this process and a child does not inherit it, so the program started below
  // meets it as a stranger's lock.
  ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
  const BatchResult result = Run({"--dry-run", "--before", "01-01-93", "C:\\CALLER"}, "");
  // The lock must last until the run has ended. Closing any descriptor of the log in this process
  // would drop it, even one opened just to read, so the log's contents are compared after this
  // point.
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

// Standard error into the file or pipe that standard output goes to: the
// reason line and the --verbose line follow the run's output there.
TEST_F(OperatorTest, LinesOnStandardErrorFollowTheOutputInTheSameFile) {
  struct Case {
    const char* name;
    const char* command;
    int status;
    std::string tail;  // how the file ends
  };
  // The address varies, so the pattern asks for nine characters that are capital hexadecimal
  // digits or colons, such as 0123:ABCD.
  const std::string report = "\r\nIllegal function call in module LOPSHEAR at address [0-9A-F:]{9}\r\n";
  const std::string reason = "lopshear: Illegal function call \\(error 5\\): [^\n]*\n";
  const std::string verbose =
      "Caller Log Lopsheared\\.\r\nlopshear: kept 3 entries \\([0-9,]+ bytes\\), dropped 2 entries "
      "\\([0-9,]+ bytes\\) before 01-01-93\n";
  // "$0" is the program's path, handed to the shell after the command. With exec the status is the
  // program's own; a pipeline returns that of cat, hence the exit 5. In "opened twice" the two
  // streams have separate file positions, so output printed after the reason line would overwrite
  // it.
  const Case cases[] = {
      {"one file", "exec \"$0\" C:CALLER >out.txt 2>&1", 5, report + reason},
      {"opened twice", "exec \"$0\" C:CALLER >out.txt 2>>out.txt", 5, report + reason},
      {"one pipe", "\"$0\" C:CALLER 2>&1 | cat >out.txt; exit 5", 5, report + reason},
      {"verbose", "exec \"$0\" --verbose --before 01-01-93 'C:\\CALLER' >out.txt 2>&1", 0, verbose},
      {"verbose piped", "\"$0\" --verbose --before 01-01-93 'C:\\CALLER' 2>&1 | cat >out.txt", 0,
       verbose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch.Write("CALLER", log);
    BatchOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", c.command, ProgramPath()};
    options.directory = scratch.path();
    options.unset = {"COMSPEC", "LOPSHEAR_DRIVES"};
    const BatchResult result = RunBatch(options);
    EXPECT_EQ(result.status, c.status) << result.err;
    const std::string out = scratch.Read("out.txt");
    EXPECT_TRUE(std::regex_search(out, std::regex(c.tail + "$"))) << out;
    // From the first "lopshear:" to the end of the file there is one line feed, so the line was
    // written once and nothing was printed below it.
    EXPECT_EQ(CountLines(out.substr(out.find("lopshear:"))), 1) << out;
  }
}

// The first row of the screen that holds the text, 0 when none does.
int RowHolding(PtySession& session, const std::string& text) {
  // Rows count from 1, which leaves 0 free for "not found". As 0 is above every row, a check that
  // a line stands below another fails when that line is missing.
  for (int row = 1; row <= 25; ++row)
    if (session.Row(row).find(text) != std::string::npos) return row;
  return 0;
}

// The line on standard error comes after the terminal was put back: nothing
// is drawn after it (the escape sequences that leave the screen come first).
void ExpectLastOnTheTerminal(PtySession& session, const std::string& line) {
  const std::string& raw = session.raw_output();
  // Works on the raw bytes the terminal received, since the drawn screen cannot tell in which
  // order its parts arrived.
  const std::size_t at = raw.find(line);
  ASSERT_NE(at, std::string::npos) << raw;
  // The last escape character has to come before the line. With none in the output rfind gives
  // npos, the largest value, so the check fails then too.
  EXPECT_LT(raw.rfind('\x1b'), at) << raw;
}

// At a terminal: the reason line stands on the terminal below the report,
// once the screen has ended, after the key wait where there is one; with
// standard error elsewhere it goes there.
TEST_F(OperatorTest, ReasonLineBelowTheReportAtTheTerminal) {
  SessionOptions options;
  options.program = "/bin/sh";
  options.directory = scratch.path();
  options.environment = {"LOPSHEAR_DRIVES="};
  const std::string line = "lopshear: Illegal function call (error 5): the log path 'C:CALLER'";
  options.arguments = {"-c", "exec \"$0\" C:CALLER", ProgramPath()};
  {
    // First all three streams are the terminal. The report waits for a key, and the reason line
    // may not appear until that key is pressed.
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText("Hit any key to return to system")) << session.ScreenText();
    session.Settle();
    EXPECT_EQ(RowHolding(session, "lopshear:"), 0) << "not before the key: " << session.ScreenText();
    EXPECT_EQ(session.PressKeyUntilExit(), 5);
    const int reason_row = RowHolding(session, line);
    EXPECT_TRUE(session.Row(reason_row).starts_with(line)) << session.ScreenText();
    EXPECT_GT(reason_row, RowHolding(session, "Hit any key to return to system")) << session.ScreenText();
    EXPECT_GT(reason_row, RowHolding(session, "Illegal function call in module")) << session.ScreenText();
    ExpectLastOnTheTerminal(session, line);
    EXPECT_TRUE(session.TerminalRestored());
  }
  // Standard output goes to a file while standard error stays on the terminal. The run ends
  // without a key press, and the two texts must not mix.
  options.arguments = {"-c", "exec \"$0\" C:CALLER >out.txt", ProgramPath()};
  {
    PtySession session(options);
    EXPECT_EQ(session.WaitForExit(), 5);
    EXPECT_NE(RowHolding(session, line), 0) << session.ScreenText();
    ExpectLastOnTheTerminal(session, line);
    EXPECT_NE(scratch.Read("out.txt").find("Illegal function call in module"), std::string::npos);
    EXPECT_EQ(scratch.Read("out.txt").find("lopshear:"), std::string::npos);
  }
  // The reverse: the report and its key wait stay on the terminal, and the reason line goes to the
  // file alone.
  options.arguments = {"-c", "exec \"$0\" C:CALLER 2>err.txt", ProgramPath()};
  {
    PtySession session(options);
    EXPECT_EQ(session.PressKeyUntilExit(), 5);
    EXPECT_NE(session.ScreenText().find("Illegal function call in module"), std::string::npos);
    EXPECT_EQ(RowHolding(session, "lopshear:"), 0) << session.ScreenText();
    const std::string err = scratch.Read("err.txt");
    EXPECT_TRUE(err.starts_with(line)) << err;
    EXPECT_EQ(CountLines(err), 1) << err;
  }
}

// A break from piped input leaves the screen's output after "*Break*" on
// its row: the reason line begins a row of its own below it.
TEST_F(OperatorTest, ReasonLineAfterABreakBeginsARow) {
  SessionOptions options;
  options.arguments = {"C:\\CALLER"};
  options.directory = scratch.path();
  options.environment = {"LOPSHEAR_DRIVES="};
  // Input comes from a pipe while the output still goes to the terminal. The byte 03 is then
  // ordinary data: no terminal driver turns it into a signal, and the program itself has to take
  // it as a break.
  options.input_pipe = true;
  PtySession session(options);
  session.SendInput("04-1\x03");
  session.CloseInput();
  EXPECT_EQ(session.WaitForExit(), 130) << session.ScreenText();
  const int break_row = RowHolding(session, "? 04-1*Break*");
  ASSERT_NE(break_row, 0) << session.ScreenText();
  // The row directly below is checked, so neither a blank row nor a line that runs on after
  // *Break* would pass.
  EXPECT_TRUE(session.Row(break_row + 1).starts_with("lopshear: *Break*: ")) << session.ScreenText();
  ExpectLastOnTheTerminal(session, "lopshear: *Break*");
  ExpectLogUntouched();
}

// --verbose at a terminal: the line stands below "Caller Log Lopsheared."
// once the screen has ended.
TEST_F(OperatorTest, VerboseLineBelowTheScreenAtTheTerminal) {
  SessionOptions options;
  options.arguments = {"--verbose", "C:\\CALLER"};
  options.directory = scratch.path();
  options.environment = {"LOPSHEAR_DRIVES="};
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("(format is MM-DD-YY) : ?")) << session.ScreenText();
  session.Send("01-01-93\r");
  ASSERT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  // The text stops at the bracket because a byte count follows; the entry counts, three kept and
  // two dropped, are fixed by the cut-off 01-01-93.
  const std::string line = "lopshear: kept 3 entries (";
  const int verbose_row = RowHolding(session, line);
  EXPECT_TRUE(session.Row(verbose_row).starts_with(line)) << session.ScreenText();
  EXPECT_NE(session.Row(verbose_row).find("dropped 2 entries ("), std::string::npos);
  EXPECT_GT(verbose_row, RowHolding(session, "Caller Log Lopsheared.")) << session.ScreenText();
  ExpectLastOnTheTerminal(session, line);
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(YearBoundaryEntries(), 2));
}

TEST_F(OperatorTest, AnswerThatIsNoDateAtTheTerminal) {
  SessionOptions options;
  options.arguments = {"C:\\CALLER"};
  options.directory = scratch.path();
  options.environment = {"LOPSHEAR_DRIVES="};
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("(format is MM-DD-YY) : ?")) << session.ScreenText();
  session.Send("13-01-25\r");
  // The second answer is held back until the complaint is on the screen, so it answers the
  // repeated question and cannot run into the first one.
  ASSERT_TRUE(session.WaitForText("Redo from start")) << session.ScreenText();
  session.Settle();
  session.Send("01-01-93\r");
  ASSERT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  // The refused answer leaves no trace in the result: the same two entries go as when 01-01-93 is
  // given at once.
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(YearBoundaryEntries(), 2));
}

}  // namespace
}  // namespace lopshear::e2e
