// Batch runs of the built program on what an operator may give it by
// mistake: a log that is no DOS text, a malformed LOPSHEAR_DRIVES, a cut-off
// after today, two log paths. Each is refused with what is wrong, and the
// log is left as it was, byte for byte and with its mode.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/batch_fixture.h"

namespace lopshear::e2e {
namespace {

// The tests give the program wrong input through Run and compare exit status, message and files,
// with ModeOf reading the permission bits of the log. The statuses tell the kinds of refusal
// apart: 2 for wrong options or settings, 64 for a path that is no DOS name, 96 for the log's text
// and 97 for a cut-off that drops everything. A date after today typed at the prompt is the
// exception, as it is asked for again and the run can still succeed. The last test refuses nothing
// and holds the figures of a dry run against those of a real trim.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

using SysopRefusals = LogInScratch;

TEST_F(SysopRefusals, ALogThatIsNoDosTextIsLeftAsItIs) {
  struct Case {
    const char* name;
    std::string log;
    std::string reason;
  };
  const std::string date_line = "12-31-92 (10:15) TEST CALLER (SOMEWHERE, ST)";
  // Positions in the messages count from 1: the date line has 44 characters, so its line feed is
  // byte 45, and an end mark put after 130 bytes is byte 131.
  const Case cases[] = {
      {"bare line feeds, a date line first", date_line + "\n  Node 1\n01-02-93 (11:00) X\n",
       "ends lines in bare line feeds, the first at byte 45, which the trim would read as one "
       "line; convert the line ends, for example with unix2dos"},
      {"bare line feeds, a separator first", std::string(62, '*') + "\n" + date_line + "\n",
       "convert the line ends, for example with unix2dos"},
      {"text after an end mark", log.substr(0, 130) + "\x1a" + log.substr(130),
       "holds an end mark (Ctrl-Z) with more text after it, which the trim would drop; look at "
       "what follows the end mark at byte 131"},
  };
  for (const Case& c : cases) {
    // A dry run must refuse the same logs with the same status and reason, not report figures for
    // them.
    for (const bool dry_run : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (dry_run ? ", dry run" : ""));
      scratch.Write("CALLER", c.log);
      // A mode other than the usual default shows whether the refusal left the file alone or wrote
      // it anew.
      ASSERT_EQ(chmod(scratch.File("CALLER").c_str(), 0640), 0);
      std::vector<std::string> arguments = {"--before", "01-01-93", "C:\\CALLER"};
      if (dry_run) arguments.insert(arguments.begin(), "--dry-run");
      const BatchResult result = Run(arguments, "");
      EXPECT_EQ(result.status, 96) << result.out;
      EXPECT_NE(result.out.find("\r\nLog is not a DOS text, log kept in module LOPSHEAR at address"),
                std::string::npos)
          << result.out;
      // The refusal has to come before the backup step says anything, which fits the check below
      // that no CALLER.BAK was made.
      EXPECT_EQ(result.out.find("Backup filename"), std::string::npos);
      EXPECT_NE(result.err.find("lopshear: Log is not a DOS text, log kept (error 96): the log "
                                "'C:\\CALLER' (C: is " + scratch.path() + ") "),
                std::string::npos)
          << result.err;
      // The reason is looked for apart from the opening of the line, because it differs from case
      // to case while the opening does not.
      EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
      EXPECT_TRUE(scratch.Read("CALLER") == c.log);
      EXPECT_EQ(ModeOf(scratch.File("CALLER")), 0640u);
      EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
    }
  }
}

// A nightly run whose cut-off is after every entry leaves the log and the
// backup of the night before as they were.
TEST_F(SysopRefusals, AGivenCutOffThatDropsEveryEntryLeavesLogAndBackup) {
  const std::string old_backup = "the backup of the night before\r\n";
  // Both arguments put the cut-off after the newest entry, of 04-13-93. For 01-01-20 that holds
  // only if the year is read as 2020; as 1920 it would drop nothing.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--keep-days", "0", "C:\\CALLER"},
        std::vector<std::string>{"--before", "01-01-20", "C:\\CALLER"}}) {
    SCOPED_TRACE(arguments[0]);
    // Each pass writes the old backup again, so damage done by one pass cannot show up in the
    // next.
    scratch.Write("CALLER.BAK", old_backup);
    const BatchResult result = Run(arguments, "");
    EXPECT_EQ(result.status, 97) << result.out;
    EXPECT_NE(result.out.find("\r\nCut-off drops every entry, log kept in module LOPSHEAR at address"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find("drops every entry of the log 'C:\\CALLER' (C: is " + scratch.path() +
                              "): its newest date line, '04-13-93 (10:15) TEST CALLER"),
              std::string::npos)
        << result.err;
    // With the backup checked too, a run that copied first and refused afterwards would fail, even
    // though the log itself was unharmed.
    EXPECT_TRUE(scratch.Read("CALLER") == log);
    EXPECT_TRUE(scratch.Read("CALLER.BAK") == old_backup);
  }
}

TEST_F(SysopRefusals, AMalformedDriveMapIsAUsageError) {
  struct Case {
    std::string setting;
    std::string said;
  };
  // Each setting breaks one rule of the LETTER=FOLDER form. The last is well formed entry by
  // entry, but c and C name the same drive, so letters must be compared without regard to case.
  const Case cases[] = {
      {"C:" + scratch.path(), "has ':' where '=' belongs; write C=" + scratch.path()},
      {" C=" + scratch.path(), "' C' is no drive letter (one letter A to Z, without blanks)"},
      {"C", "'C' is no LETTER=FOLDER entry, as in C=/srv/bbs;D=/mnt/cd"},
      {"=" + scratch.path(), "names no drive letter before '='"},
      {"C=bbs", "the folder 'bbs' is not absolute (it must begin with /)"},
      {"C=" + scratch.path() + ";c=/srv", "drive C: is mapped twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const BatchResult result = Run({"C:\\CALLER"}, "01-01-93\n", {"LOPSHEAR_DRIVES=" + c.setting});
    EXPECT_EQ(result.status, 2);
    // The setting is rejected before the program prints anything of its normal display, although a
    // valid date waits on standard input.
    EXPECT_EQ(result.out, "");
    // rfind with position 0 can match only at the very start, so this asks whether the message
    // begins with the prefix, without searching the rest.
    EXPECT_EQ(result.err.rfind("lopshear: LOPSHEAR_DRIVES: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Try 'lopshear --help' for more information."), std::string::npos);
    EXPECT_EQ(scratch.Read("CALLER"), log);
    EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
  }
  // A last ';' is no mistake.
  EXPECT_EQ(Run({"C:\\CALLER"}, "01-01-93\n", {"LOPSHEAR_DRIVES=C=" + scratch.path() + ";"}).status, 0);
}

TEST_F(SysopRefusals, ACutOffAfterTodayIsRefused) {
  // The two-digit year 79 is read as 2079. As 1979 the date would lie in the past and be accepted.
  const BatchResult option = Run({"--before", "12-31-79", "C:\\CALLER"}, "");
  EXPECT_EQ(option.status, 2);
  EXPECT_EQ(option.out, "");
  EXPECT_NE(option.err.find("lopshear: --before: '12-31-79' is after today ("), std::string::npos)
      << option.err;
  EXPECT_FALSE(scratch.Exists("CALLER.BAK"));

  // The same date at the prompt does not end the run: two dates after today, one of them with a
  // four-digit year, are each answered with "Redo from start", then the third is taken and the
  // trim goes on.
  const BatchResult prompt = Run({"C:\\CALLER"}, "12-31-79\n01-01-2606\n01-01-93\n");
  EXPECT_EQ(prompt.status, 0) << prompt.out << prompt.err;
  EXPECT_NE(prompt.out.find("? 12-31-79\r\n\r\nRedo from start\r\n"), std::string::npos) << prompt.out;
  EXPECT_NE(prompt.out.find("? 01-01-2606\r\n\r\nRedo from start\r\n"), std::string::npos);
  EXPECT_NE(prompt.out.find("Caller Log Lopsheared."), std::string::npos);
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(YearBoundaryEntries(), 2));
  EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
}

TEST_F(SysopRefusals, OneLogPerRun) {
  // The second log really exists, so the refusal cannot come from a missing file.
  scratch.Write("NODE2/CALLER", log);
  const BatchResult result = Run({"C:\\CALLER", "C:\\NODE2\\CALLER"}, "01-01-93\n");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("lopshear: one log per run: 'C:\\CALLER' and 'C:\\NODE2\\CALLER' are "
                            "two log paths; run lopshear once for each log, as in: for log in "
                            "'C:\\CALLER' 'C:\\NODE2\\CALLER'; do lopshear \"$log\"; done"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(scratch.Read("CALLER"), log);
  EXPECT_EQ(scratch.Read("NODE2/CALLER"), log);
  EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
  // Both in one argument: the copy command's reason says the same.
  const BatchResult joined = Run({"C:\\CALLER C:\\NODE2\\CALLER"}, "01-01-93\n");
  // A single argument passes the count of paths, so the blank inside it is found later, with
  // status 64 instead of 2.
  EXPECT_EQ(joined.status, 64);
  EXPECT_NE(joined.err.find("holds a blank, which no DOS name has; one log per run"), std::string::npos)
      << joined.err;
}

// Taking out the commas lets figures from both reports compare as numbers: "40,000" and "40000"
// both give 40000. Text without a digit makes std::stol throw, so the callers pass only what their
// patterns matched.
long Number(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c != ',') digits += c;
  }
  return std::stol(digits);
}

TEST_F(SysopRefusals, TheVerboseLineAgreesWithTheDryRun) {
  std::string big;
  while (big.size() < 40000) big += log;
  scratch.Write("CALLER", big);
  // The dry run goes first, as it leaves the log for the real trim to work on; in the other order
  // it would count a log already trimmed.
  const BatchResult dry = Run({"--dry-run", "--before", "01-01-93", "C:\\CALLER"}, "");
  ASSERT_EQ(dry.status, 0) << dry.out;
  std::smatch shown;
  // The summary stands among other output, so regex_search finds it there. The matches point into
  // dry.out, which has to live as long as they are used.
  ASSERT_TRUE(std::regex_search(dry.out, shown,
                                std::regex("Kept: +([0-9]+) entries, [0-9]+ lines, ([0-9]+) bytes\r\n"
                                           "Dropped: +([0-9]+) entries, [0-9]+ lines, ([0-9]+) bytes")))
      << dry.out;
  // Group 0 is the whole match, so the figures start at 1: entries and bytes kept, then entries
  // and bytes dropped. The line counts are not captured, since the verbose line has none.
  const std::vector<long> dry_figures = {Number(shown[1]), Number(shown[2]), Number(shown[3]),
                                         Number(shown[4])};
  const BatchResult trim = Run({"--verbose", "--before", "01-01-93", "C:\\CALLER"}, "");
  ASSERT_EQ(trim.status, 0) << trim.out << trim.err;
  std::smatch told;
  // Unlike the search above, regex_match must cover the whole text, so any further message on
  // standard error fails the test.
  ASSERT_TRUE(std::regex_match(trim.err, told,
                               std::regex("lopshear: kept ([0-9,]+) entries \\(([0-9,]+) bytes\\), "
                                          "dropped ([0-9,]+) entries \\(([0-9,]+) bytes\\) before "
                                          "01-01-93\n")))
      << trim.err;
  EXPECT_NE(trim.err.find(","), std::string::npos);  // thousands are marked
  const std::vector<long> trim_figures = {Number(told[1]), Number(told[2]), Number(told[3]),
                                          Number(told[4])};
  EXPECT_EQ(trim_figures, dry_figures);
  // Index 1 is the bytes kept. Comparing it with the size of the trimmed file ties the figures to
  // the real result, as two reports could agree and both be wrong.
  EXPECT_EQ(static_cast<long>(scratch.Read("CALLER").size()), trim_figures[1]);
  // Without --verbose nothing goes to standard error.
  scratch.Write("CALLER", big);
  EXPECT_EQ(Run({"--before", "01-01-93", "C:\\CALLER"}, "").err, "");
}

}  // namespace
}  // namespace lopshear::e2e
