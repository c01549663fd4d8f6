/*
 * Feeds argument lists to ParseOptions and compares the fields of the Options it returns, or looks
 * for a fragment of its error text when the arguments are mistaken. Today's date and the host's
 * terms are passed in, so the results depend on neither the clock nor the system the tests run on.
 * The tests are independent of one another and share just the constants below. The last one leaves
 * parsing aside and checks the date arithmetic of DaysBefore, ending with one look at the real
 * local date.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include "driver/keep_days.h"
#include "host/posix/posix_terms.h"
#include "host/windows/windows_terms.h"

namespace lopshear::driver {
namespace {

using Action = Options::Action;

// A fixed day keeps the limit on cut-offs repeatable: 06-15-26 is accepted below and 06-16-26 is
// refused, whenever the tests run.
constexpr trim::CalendarDate kToday{2026, 6, 15};
// The table of host terms further down refers to these two objects and does not copy them, so they
// have to outlive it.
const platform::HostTerms kPosix = posix::PosixTerms();
const platform::HostTerms kWindows = windows::WindowsTerms();

// Parses with the POSIX terms, which is why the error texts expected through it show paths in
// single quotes. The test of both hosts' wording calls ParseOptions itself.
Options Parse(const std::vector<std::string>& arguments) {
  return ParseOptions(arguments, kToday, kPosix);
}

// A lone path leaves command_tail empty, while an option or a "--" makes the parser build the tail
// from the operands and end it with a carriage return.
TEST(OptionsTest, OptionsAndTheLogPathAroundThem) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::optional<std::string> tail;
    std::optional<std::string> before;
    std::optional<int> keep_days;
    bool dry_run;
  };
  // The padded row shows the joining: the path, one blank as the joint and the operand of two
  // blanks give three blanks before the carriage return.
  const Case cases[] = {
      {{}, Action::kRun, std::nullopt, std::nullopt, std::nullopt, false},
      {{"C:\\PCB\\CALLER"}, Action::kRun, std::nullopt, std::nullopt, std::nullopt, false},
      {{"--before", "04-13-93", "C:\\CALLER"}, Action::kRun, "C:\\CALLER\r", "04-13-93",
       std::nullopt, false},
      {{"C:\\CALLER", "--before=4-1-93"}, Action::kRun, "C:\\CALLER\r", "4-1-93", std::nullopt,
       false},
      // Operands are joined by blanks; one of blanks only is padding.
      {{"--keep-days", "90", "--dry-run", "C:\\MY\\CALLER", "  "}, Action::kRun,
       "C:\\MY\\CALLER   \r", std::nullopt, 90, true},
      {{"--keep-days=36500", "C:\\CALLER"}, Action::kRun, "C:\\CALLER\r", std::nullopt, 36500,
       false},
      // An argument with a backslash is never an option.
      {{"--x\\CALLER"}, Action::kRun, std::nullopt, std::nullopt, std::nullopt, false},
      {{"--", "--DRY\\CALLER"}, Action::kRun, "--DRY\\CALLER\r", std::nullopt, std::nullopt, false},
      {{"--", "--dry-run"}, Action::kRun, "--dry-run\r", std::nullopt, std::nullopt, false},
      {{"--", "-v"}, Action::kRun, "-v\r", std::nullopt, std::nullopt, false},
      {{"-C:\\CALLER"}, Action::kRun, std::nullopt, std::nullopt, std::nullopt, false},
      {{"--help"}, Action::kHelp, std::nullopt, std::nullopt, std::nullopt, false},
      {{"-h"}, Action::kHelp, std::nullopt, std::nullopt, std::nullopt, false},
      {{"C:\\CALLER", "-V"}, Action::kVersion, std::nullopt, std::nullopt, std::nullopt, false},
      {{"C:\\CALLER", "--version", "--bogus"}, Action::kVersion, std::nullopt, std::nullopt,
       std::nullopt, false},
  };
  for (const Case& c : cases) {
    const Options options = Parse(c.arguments);
    // The first row has no arguments, and front() of an empty vector is undefined, hence the test
    // for empty.
    const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.front();
    EXPECT_EQ(options.action, c.action) << shown << ": " << options.error;
    EXPECT_EQ(options.command_tail, c.tail) << shown;
    EXPECT_EQ(options.before, c.before) << shown;
    EXPECT_EQ(options.keep_days, c.keep_days) << shown;
    EXPECT_EQ(options.dry_run, c.dry_run) << shown;
  }
}

TEST(OptionsTest, CutOffsUpToTodayAndTheVerboseLine) {
  // Today itself is still allowed, with a year of two or four digits. Two-digit years from 80 on
  // belong to the 1900s, so 12-31-80 is 1980 and lies in the past, and 01-01-00 is 2000.
  for (const char* date : {"06-15-26", "6-15-26", "06-15-2026", "12-31-80", "01-01-00"}) {
    const Options options = Parse({"--before", date, "C:\\CALLER"});
    EXPECT_EQ(options.action, Action::kRun) << date << ": " << options.error;
  }
  EXPECT_TRUE(Parse({"--verbose", "C:\\CALLER"}).verbose);
  EXPECT_FALSE(Parse({"C:\\CALLER"}).verbose);
}

TEST(OptionsTest, MistakesAreUsageErrorsThatSayWhat) {
  struct Case {
    std::vector<std::string> arguments;
    // A fragment of the message, not the whole of it, so the wording around it can change without
    // breaking the row.
    std::string said;
  };
  const Case cases[] = {
      {{"--bogus", "C:\\CALLER"}, "unknown option '--bogus'"},
      // A single dash begins an option too: never a log path.
      {{"-x"}, "unknown option '-x'"},
      {{"-v", "C:\\MAIN\\CALLER"}, "unknown option '-v'"},
      {{"C:\\CALLER", "-"}, "unknown option '-'"},
      {{"-h=1"}, "unknown option '-h=1'"},
      {{"-hV"}, "unknown option '-hV'"},
      {{"--before"}, "--before needs a value"},
      {{"--keep-days"}, "--keep-days needs a value"},
      {{"--before", "13-01-93", "C:\\CALLER"}, "'13-01-93' is no date"},
      {{"--before", "   ", "C:\\CALLER"}, "is no date"},
      {{"--before", "04-13-93\r", "C:\\CALLER"}, "is no date"},
      {{"--before", "04-13-93" + std::string(250, 'x'), "C:\\CALLER"}, "is no date"},
      {{"--keep-days", "36501", "C:\\CALLER"}, "no number of days"},
      {{"--keep-days", "+5", "C:\\CALLER"}, "no number of days"},
      {{"--keep-days", "99999999999", "C:\\CALLER"}, "no number of days"},
      {{"--before", "01-01-93", "--before", "01-01-94", "C:\\CALLER"}, "only once"},
      {{"--dry-run"}, "the log path is missing"},
      {{"--dry-run", " "}, "the log path is missing"},
      {{"--version=1"}, "takes no value"},
      {{"--verbose=yes", "C:\\CALLER"}, "takes no value"},
      // Cut-offs after today (fixed at 06-15-2026): the year as the trim reads it.
      {{"--before", "06-16-26", "C:\\CALLER"}, "'06-16-26' is after today (06-15-26)"},
      {{"--before", "12-31-79", "C:\\CALLER"}, "two-digit years 80-99 are 1980-1999"},
      {{"--before=01-01-2606", "C:\\CALLER"}, "is after today"},
      // Two log paths, with or without options.
      {{"C:\\A\\CALLER", "C:\\B\\CALLER"},
       "one log per run: 'C:\\A\\CALLER' and 'C:\\B\\CALLER' are two log paths"},
      {{"--dry-run", "C:\\A\\CALLER", "B\\CALLER", "C"},
       "for log in 'C:\\A\\CALLER' 'B\\CALLER' 'C'; do lopshear \"$log\"; done"},
  };
  for (const Case& c : cases) {
    const Options options = Parse(c.arguments);
    // The label is the expected fragment, since several rows start with the same argument.
    EXPECT_EQ(options.action, Action::kUsageError) << c.said;
    EXPECT_NE(options.error.find(c.said), std::string::npos) << options.error;
  }
  // The error text is framed here: the program's name goes before it, the pointer to --help on a
  // line after it.
  EXPECT_EQ(UsageErrorText("x"), "lopshear: x\nTry 'lopshear --help' for more information.\n");
}

// The usage errors and the help speak the host's language: a POSIX shell
// wants the DOS path in quotes and has LOPSHEAR_DRIVES; cmd takes the path
// as it is, and the drives and the interpreter are Windows's own.
TEST(OptionsTest, UsageErrorsAndHelpInTheHostsTerms) {
  struct Case {
    const char* host;
    // A reference, so a row must name an object that lives as long as the table; a temporary would
    // be gone before the loop reads it.
    const platform::HostTerms& terms;
    std::string missing_log;
    std::string each_log;
    std::vector<std::string> in_help;
    std::vector<std::string> not_in_help;
  };
  // The lists of unwanted texts matter as much as the wanted ones: they catch advice for one host
  // leaking into the other's help, such as a quoted 'C: path on Windows.
  const Case cases[] = {
      {"posix", kPosix, "as in 'C:\\PCB\\MAIN\\CALLER'",
       "for log in 'C:\\A\\CALLER' 'B\\CALLER'; do lopshear \"$log\"; done",
       {"  lopshear --keep-days 90 'C:\\PCB\\MAIN\\CALLER'\n", "LOPSHEAR_DRIVES",
        "LOPSHEAR_COMMAND_DIR", "Z:\\COMMAND.COM", "quote it", "-h, --help", "-V, --version",
        "\n  TZ ", "\n  LC_ALL, LC_CTYPE, LANG\n"},
       {"cmd.exe"}},
      {"windows", kWindows, "as in C:\\PCB\\MAIN\\CALLER",
       "for %L in (C:\\A\\CALLER B\\CALLER) do lopshear %L",
       {"  lopshear --keep-days 90 C:\\PCB\\MAIN\\CALLER\n", "COMSPEC", "cmd.exe", "COPYCMD",
        "-h, --help", "-V, --version"},
       // Windows's own local date and console: no TZ, no locale.
       {"LOPSHEAR_", "'C:", "'DRIVE", "Z:\\", "quote it", "TERM", "TZ", "LC_ALL", "LANG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    // An option without a path brings up the missing-log message, whose example path is quoted or
    // bare as the host's shell needs it.
    EXPECT_NE(ParseOptions({"--dry-run"}, kToday, c.terms).error.find(c.missing_log),
              std::string::npos);
    // Two paths bring up the loop that runs the program once for each log, in the syntax of the
    // host's shell.
    EXPECT_NE(ParseOptions({"C:\\A\\CALLER", "B\\CALLER"}, kToday, c.terms).error.find(c.each_log),
              std::string::npos);
    const std::string help = HelpText(c.terms);
    for (const std::string& text : c.in_help) EXPECT_NE(help.find(text), std::string::npos) << text;
    for (const std::string& text : c.not_in_help) EXPECT_EQ(help.find(text), std::string::npos) << text;
  }
}

// DaysBefore writes a two-digit year where that reads back as the same year, which holds for 1980
// to 2079, and four digits outside that span. 01-01-2080 cut to two digits would read as 1980.
TEST(KeepDaysTest, DaysBackAcrossMonthsYearsAndCenturies) {
  struct Case {
    trim::CalendarDate today;
    int days;
    std::string cutoff;
  };
  // The 90-day row by months: 24 days back from 12-24 is 11-30, 30 more is 10-31, 31 more is
  // 09-30, and the last 5 reach 09-25.
  const Case cases[] = {
      {{2026, 12, 24}, 0, "12-24-26"},
      {{2026, 3, 1}, 1, "02-28-26"},
      {{2024, 3, 1}, 1, "02-29-24"},
      {{2026, 1, 1}, 1, "12-31-25"},
      {{2000, 1, 1}, 1, "12-31-99"},
      {{2026, 12, 24}, 90, "09-25-26"},
      {{1980, 1, 1}, 1, "12-31-1979"},  // two digits would read 2079
      {{2026, 12, 24}, 36500, "01-18-1927"},
      {{2080, 1, 2}, 1, "01-01-2080"},
  };
  for (const Case& c : cases) EXPECT_EQ(DaysBefore(c.today, c.days), c.cutoff) << c.cutoff;
  // The real clock has no fixed answer, so just the plausible ranges of year, month and day are
  // checked.
  const trim::CalendarDate today = TrimDate(platform::ThisHostLocalDate());
  EXPECT_GE(today.year, 2020);
  EXPECT_TRUE(today.month >= 1 && today.month <= 12 && today.day >= 1 && today.day <= 31);
}

}  // namespace
}  // namespace lopshear::driver
