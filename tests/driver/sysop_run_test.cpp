// Whole unattended runs on the simulated machine (files in memory, a
// stand-in interpreter for the copy) for what an operator may give the
// program: a log that is no DOS text, a cut-off after today, a copy that
// could not be used, an old backup that cannot be replaced, --verbose.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/run.h"
#include "host/posix/posix_terms.h"
#include "tests/sim/copying_interpreter.h"
#include "tests/sim/fault_injector.h"
#include "tests/sim/memory_files.h"
#include "tests/sim/sim_machine.h"

namespace lopshear::driver {
namespace {

// Run gives this day both to the parser and to the simulated machine, so the two agree on what
// lies after today.
constexpr trim::CalendarDate kToday{2026, 6, 15};
// Ends with the question mark and blank, so a prompt and the answer echoed behind it can be
// matched as one unbroken text.
const std::string kPrompt = "Date to delete prior to (format is MM-DD-YY) : ? ";

// Three entries in 151 bytes. The usual cut-off of 01-01-93 drops the one of 12-31-92 and keeps
// the other two.
std::string Log() {
  return "**********\r\n"
         "12-31-92 (10:15) OLD CALLER   \r\n"
         "  Node 1\r\n"
         "**********\r\n"
         "01-02-93 (11:00) NEW CALLER\r\n"
         "  Node 2   \r\n"
         "**********\r\n"
         "03-15-93 (12:00) LATER CALLER\r\n";
}

// One machine with its files in memory, the standard streams redirected.
struct World {
  // Neither stream is a console, so answers come from the text given to SetStdin and the output
  // can be read back as bytes. The handler plays the interpreter and does its copy on the same
  // files that the run sees.
  World() {
    machine.sim_streams().SetStdinConsole(false);
    machine.sim_streams().SetStdoutConsole(false);
    machine.sim_process().SetEnvironment({"COMSPEC=Z:\\COMMAND.COM"});
    machine.sim_process().SetExecuteHandler(sim::CopyingInterpreter(files));
  }
  // Must stay declared before the machine: members are built in the order of declaration, and the
  // machine is built on these files.
  sim::MemoryFiles files;
  sim::SimMachine machine{80, 25, files};
};

// The test library makes a new fixture for each test, so a test starts on a machine of its own.
// Tests that loop over a table call Reset for each row.
class SysopRun : public ::testing::Test {
 protected:
  // A new machine for the next case.
  void Reset() { world = std::make_unique<World>(); }

  // Parses the arguments and runs the program on the current machine, returning its exit status.
  // The list must not be empty and the log path must come last, because the last argument also
  // becomes the machine's command tail.
  int Run(std::vector<std::string> arguments, std::string input = "") {
    world->machine.sim_streams().SetStdin(std::move(input));
    world->machine.sim_process().SetTail(arguments.back());  // taken when no option is given
    const Options options = ParseOptions(arguments, kToday, posix::PosixTerms());
    world->machine.sim_process().SetLocalDate({kToday.year, kToday.month, kToday.day});
    // An ASSERT would return without a value, which a function returning int cannot do, so the run
    // goes on even when this check fails.
    EXPECT_EQ(options.action, Options::Action::kRun) << options.error;
    return driver::Run(world->machine, options);
  }

  sim::MemoryFiles& files() { return world->files; }
  std::string Out() { return world->machine.sim_streams().stdout_bytes(); }
  const std::vector<std::string>& ErrLines() { return world->machine.sim_streams().stderr_lines(); }
  // Puts the lines of standard error into one text, so a fragment can be sought without knowing
  // which line holds it.
  std::string Err() {
    std::string all;
    for (const std::string& line : ErrLines()) all += line + "\n";
    return all;
  }
  bool Asked() { return Out().find(kPrompt) != std::string::npos; }
  // Counts the programs the machine was asked to execute; 0 means that the run ended before it
  // started its copy.
  std::size_t Copies() { return world->machine.sim_process().executions().size(); }
  // To be called after Reset, which would otherwise put the copying interpreter back.
  void SetInterpreter(sim::SimProcess::ExecuteHandler handler) {
    world->machine.sim_process().SetExecuteHandler(std::move(handler));
  }

  std::unique_ptr<World> world = std::make_unique<World>();
};

// Each log is tried as a real run and as a dry run, and both must end with 96 before a copy is
// started.
TEST_F(SysopRun, ALogThatIsNoDosTextIsRefusedBeforeTheCopy) {
  struct Case {
    const char* name;
    std::string log;
    std::string said;
  };
  // In the last row the first line takes 20 characters and 2 for its line end, so the end mark is
  // byte 23, counted from 1. Its literal is split after \x1a because a hexadecimal escape would
  // take the digits of the date as its own.
  const Case cases[] = {
      {"bare line feeds, a date line first", "12-31-92 (10:15) OLD\n01-02-93 (11:00) NEW\n",
       "convert the line ends, for example with unix2dos"},
      {"bare line feeds, a separator first", "**********\n12-31-92 (10:15) OLD\r\n",
       "bare line feeds"},
      {"text after an end mark", "12-31-92 (10:15) OLD\r\n\x1a" "01-02-93 (11:00) NEW\r\n",
       "look at what follows the end mark at byte 23"},
  };
  for (const Case& c : cases) {
    for (const bool dry_run : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (dry_run ? ", dry run" : ""));
      Reset();
      files().AddFile("C:\\CALLER", c.log);
      std::vector<std::string> arguments = {"--before", "01-01-93", "C:\\CALLER"};
      // Goes to the front so that the log path stays last, where Run looks for it.
      if (dry_run) arguments.insert(arguments.begin(), "--dry-run");
      EXPECT_EQ(Run(arguments), 96);
      EXPECT_NE(Out().find("Log is not a DOS text, log kept in module LOPSHEAR"), std::string::npos)
          << Out();
      EXPECT_NE(Err().find(c.said), std::string::npos) << Err();
      EXPECT_EQ(Copies(), 0u);
      EXPECT_EQ(files().Content("C:\\CALLER"), c.log);
      EXPECT_FALSE(files().Exists("C:\\CALLER.BAK"));
    }
  }
}

TEST_F(SysopRun, EndMarksAndLineEndsAfterTheLastLineAreADosText) {
  // Just end marks and a line end follow the last line here. It is text after an end mark, as in
  // the test above, that gets a log refused.
  const std::string log = Log() + "\x1a\r\n\x1a\x1a";
  files().AddFile("C:\\CALLER", log);
  EXPECT_EQ(Run({"--before", "01-01-93", "C:\\CALLER"}), 0) << Out() << Err();
  // The backup is the log byte for byte, the end marks included.
  EXPECT_EQ(files().Content("C:\\CALLER.BAK"), log);
}

// The first answer is one day past today, the second decades past it, and the third is taken. A
// refused answer costs another prompt, not the run.
TEST_F(SysopRun, ACutOffAfterTodayIsAskedForAgain) {
  files().AddFile("C:\\CALLER", Log());
  // 12-31-79 is 2079, as the trim reads two-digit years.
  EXPECT_EQ(Run({"C:\\CALLER"}, "06-16-26\n12-31-79\n01-01-93\n"), 0) << Out();
  // One unbroken text proves the order: prompt, echoed answer, blank line, the redo message, and
  // the prompt again.
  EXPECT_NE(Out().find(kPrompt + "06-16-26\r\n\r\nRedo from start\r\n" + kPrompt + "12-31-79\r\n"
                       "\r\nRedo from start\r\n" + kPrompt + "01-01-93\r\n"),
            std::string::npos)
      << Out();
  // The third answer is the one that was used: the entry before 01-01-93 is gone and a later one
  // is still there.
  EXPECT_EQ(files().Content("C:\\CALLER").find("12-31-92"), std::string::npos);
  EXPECT_NE(files().Content("C:\\CALLER").find("03-15-93"), std::string::npos);
}

// The limit includes today. This cut-off lies after all three entries, yet the run ends with 0,
// because a date answered at the prompt may empty the log.
TEST_F(SysopRun, TodayItselfIsACutOff) {
  files().AddFile("C:\\CALLER", Log());
  EXPECT_EQ(Run({"C:\\CALLER"}, "06-15-26\n"), 0) << Out();
  EXPECT_EQ(Out().find("Redo from start"), std::string::npos);
}

// --keep-days counts back from the machine's local date, and no answer
// may lie after that date, whatever the date on the host's clock.
TEST_F(SysopRun, KeepDaysAndTheLatestCutOffFollowTheMachinesDate) {
  struct Case {
    platform::CalendarDay today;
    std::vector<std::string> arguments;
    std::string input;
    std::string verbose_cutoff;
    bool asked_again;
  };
  // An entry on 06-15-26 stays whatever cut-off of the table is used, so no row ends in the
  // refusal of a cut-off that drops everything.
  const std::string log = "06-13-26 (10:00) A\r\n06-14-26 (10:00) B\r\n06-15-26 (10:00) C\r\n";
  // 365 days back from 01-01-2027 is 01-01-26, as 2026 has no leap day. In the last row 06-15-26
  // is not after the parser's day but is after the machine's 06-14, so it is asked for again.
  const Case cases[] = {
      {{2026, 6, 15}, {"--verbose", "--keep-days", "1", "C:\\CALLER"}, "", "before 06-14-26", false},
      {{2026, 6, 15}, {"--verbose", "--keep-days", "0", "C:\\CALLER"}, "", "before 06-15-26", false},
      {{2027, 1, 1}, {"--verbose", "--keep-days", "365", "C:\\CALLER"}, "", "before 01-01-26", false},
      {{2026, 6, 14}, {"--verbose", "C:\\CALLER"}, "06-15-26\n06-14-26\n", "before 06-14-26", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1] + " on " + std::to_string(c.today.day));
    Reset();
    files().AddFile("C:\\CALLER", log);
    world->machine.sim_process().SetLocalDate(c.today);
    world->machine.sim_streams().SetStdin(c.input);
    world->machine.sim_process().SetTail(c.arguments.back());
    // Still given kToday, not the row's day: a cut-off counted from the parser's day would not
    // match in the row of 2027.
    const Options options = ParseOptions(c.arguments, kToday, posix::PosixTerms());
    ASSERT_EQ(options.action, Options::Action::kRun) << options.error;
    EXPECT_EQ(driver::Run(world->machine, options), 0) << Out();
    EXPECT_NE(Err().find(c.verbose_cutoff), std::string::npos) << Err();
    EXPECT_EQ(Out().find("Redo from start") != std::string::npos, c.asked_again) << Out();
  }
}

// The copy is looked at before the prompt: an operator is never asked for
// a date that cannot be used.
TEST_F(SysopRun, ACopyThatCannotBeUsedIsToldBeforeThePrompt) {
  struct Case {
    const char* name;
    bool log_there;
    // Leaves in the files whatever the copy of this case is supposed to leave.
    std::function<void(sim::MemoryFiles&)> interpreter;
    int status;
    std::string said;
  };
  // The short copy holds 30 of the log's 151 bytes and ends with 91, while a missing backup ends
  // with 90. Without a log the same empty interpreter leads to 53, so the cause told is the log
  // and not the backup.
  const Case cases[] = {
      {"no copy at all", true, [](sim::MemoryFiles&) {}, 90, "the copy left no CALLER.BAK"},
      {"a copy that stopped short", true,
       [](sim::MemoryFiles& f) { f.AddFile("C:\\CALLER.BAK", Log().substr(0, 30)); }, 91,
       "CALLER.BAK holds 30 bytes of the log's " + std::to_string(Log().size()) +
           " bytes: the copy stopped short"},
      {"no log", false, [](sim::MemoryFiles&) {}, 53, "check the log's path and name, 'C:\\CALLER'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    if (c.log_there) files().AddFile("C:\\CALLER", Log());
    // Returns 0 in every case, as an interpreter may do after a copy that went wrong. The run has
    // to find out from the files.
    SetInterpreter([&](const std::string&, const std::string&, const std::vector<std::string>&) {
      c.interpreter(files());
      return 0;
    });
    // An answer is waiting on standard input, so a prompt shown too early would take it and go on;
    // the next check would then find the prompt.
    EXPECT_EQ(Run({"C:\\CALLER"}, "01-01-93\n"), c.status) << Out();
    EXPECT_FALSE(Asked()) << Out();
    EXPECT_NE(Err().find(c.said), std::string::npos) << Err();
    // The case without a log has no content to compare.
    if (c.log_there) {
      EXPECT_EQ(files().Content("C:\\CALLER"), Log());
    }
  }
}

TEST_F(SysopRun, AnOldBackupThatCannotBeReplacedIsToldBeforeTheCopy) {
  files().AddFile("C:\\CALLER", Log());
  // The read-only attribute is what stands in the way. The status is 90, as for a copy that left
  // nothing, so the text on standard error has to tell the two apart.
  files().AddFile("C:\\CALLER.BAK", "an older backup", platform::attribute::kReadOnly);
  EXPECT_EQ(Run({"C:\\CALLER"}, "01-01-93\n"), 90);
  // No copy was started, so the backup was looked at beforehand and its old content could not be
  // touched.
  EXPECT_EQ(Copies(), 0u);
  EXPECT_FALSE(Asked());
  EXPECT_NE(Err().find("CALLER.BAK cannot be replaced (access denied); remove it or make it writable"),
            std::string::npos)
      << Err();
  EXPECT_EQ(files().Content("C:\\CALLER.BAK"), "an older backup");
  EXPECT_EQ(files().Content("C:\\CALLER"), Log());
}

// Memory that runs out (here while the copy is made) is told as memory,
// whatever the log's lines are like.
TEST_F(SysopRun, MemoryThatRunsOutIsToldAsMemory) {
  files().AddFile("C:\\CALLER", Log());
  // The return type is spelled out because a body that just throws would be deduced as void, which
  // does not fit a handler that returns a status.
  SetInterpreter([](const std::string&, const std::string&, const std::vector<std::string>&) -> int {
    throw std::bad_alloc();
  });
  EXPECT_EQ(Run({"C:\\CALLER"}, "01-01-93\n"), 14);
  // The shortage is reported once, with no second message for the copy it interrupted.
  ASSERT_EQ(ErrLines().size(), 1u) << Err();
  EXPECT_NE(Err().find("Out of string space (error 14): the program ran out of memory; give it more "
                       "memory"),
            std::string::npos)
      << Err();
  EXPECT_EQ(Err().find("too long"), std::string::npos) << Err();
  EXPECT_EQ(files().Content("C:\\CALLER"), Log());
}

// A run whose file calls after the new log took the log's name go through
// a fault injector: which call fails, by its number in a clean run's log.
struct FailureAfterTheRename {
  // The constructor performs the whole run, so the fault has to be set before it. Without a call
  // number nothing fails, and the injector's log then supplies the numbers for later runs.
  explicit FailureAfterTheRename(std::optional<std::size_t> failing_call, sim::Fault fault = {}) {
    files.AddFile("C:\\CALLER", Log());
    if (failing_call) injector.FailCallNumber(*failing_call, fault);
    machine.sim_streams().SetStdinConsole(false);
    machine.sim_streams().SetStdoutConsole(false);
    machine.sim_streams().SetStdin("01-01-93\n");
    machine.sim_process().SetTail("C:\\CALLER");
    machine.sim_process().SetEnvironment({"COMSPEC=Z:\\COMMAND.COM"});
    // The copy works on the files directly and not through the injector, so its calls are neither
    // numbered nor made to fail.
    machine.sim_process().SetExecuteHandler(sim::CopyingInterpreter(files));
    // With default options the log path comes from the command tail and the cut-off from standard
    // input, both set above.
    status = driver::Run(machine, Options{});
    for (const std::string& line : machine.sim_streams().stderr_lines()) err += line + "\n";
  }
  sim::MemoryFiles files;
  // Stands between the files and the machine, and is declared between them because each is built
  // on the one before.
  sim::FaultInjector injector{files};
  sim::SimMachine machine{80, 25, injector};
  int status = -1;
  std::string err;
};

// The number of the first call of the kind after the rename, the count-th
// one (from 1) of it.
std::size_t CallAfterTheRename(const std::vector<sim::FileCall>& calls, sim::FileCall kind,
                               int count = 1) {
  // Skips to the rename, then counts calls of the kind. If the rename were entry 9 and closes
  // followed at 11, 14 and 15, a count of 3 would give 15. When there is no such call, at() throws
  // and the search does not run off the end.
  std::size_t at = 0;
  while (calls.at(at) != sim::FileCall::kReplaceWith) ++at;
  for (;;) {
    ++at;
    // The count goes down just for calls of the kind, as the right side is not evaluated for
    // others.
    if (calls.at(at) == kind && --count == 0) return at;
  }
}

// Each step after the rename that fails says that the new log is in place
// and what that step leaves open, not that the log is as it was.
TEST(SysopRunAfterTheRename, EachFailureSaysTheNewLogIsInPlaceAndWhatIsUncertain) {
  namespace ce = platform::critical_error;
  // The list is copied out before the temporary run is destroyed. Its numbers fit the later runs
  // because those start from the same files and input and make the same calls up to the one that
  // fails.
  const std::vector<sim::FileCall> calls = FailureAfterTheRename(std::nullopt).injector.call_log();
  struct Case {
    const char* step;
    std::size_t call;
    sim::Fault fault;
    int status;
    std::string said;
  };
  // The statuses follow the step and its fault: 57 for the read, 61 for both the commit and the
  // close. Only the text tells those two apart, and with them whether a crash could still bring
  // the old log back.
  const Case cases[] = {
      {"the late carry's read", CallAfterTheRename(calls, sim::FileCall::kRead),
       sim::CriticalFault(ce::kReadFault), 57, "lines that a board added to the log as the new log "
       "took its place may be missing from it, and it is not committed; check the disk"},
      {"the commit with the rename", CallAfterTheRename(calls, sim::FileCall::kCommit),
       sim::DosFault(platform::dos_error::kDiskFull), 61,
       "its commit failed: after a crash of the machine the log's name may hold the old log again, "
       "or the new one without its last lines; make room on the disk"},
      {"the new log's close", CallAfterTheRename(calls, sim::FileCall::kClose, 3),
       sim::DosFault(platform::dos_error::kDiskFull), 61,
       "it was committed and only its close failed; make room on the disk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const FailureAfterTheRename run(c.call, c.fault);
    // Shows that the chosen call was reached; a run that never came to it would end without a
    // fault.
    EXPECT_EQ(run.injector.faults_injected(), 1u);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find("the new log is in place, CALLER.BAK holds the log as it was; " + c.said),
              std::string::npos) << run.err;
    // The old log can still be had in full from the backup, whichever step failed.
    EXPECT_EQ(run.files.Content("C:\\CALLER.BAK"), Log());
  }
}

// The fields stand in the order of the groups in both patterns below, which lets a match fill them
// from left to right.
struct Figures {
  long kept_entries = -1, kept_bytes = -1, dropped_entries = -1, dropped_bytes = -1;
};

// Reads a figure with or without thousands separators: "1,234" gives 1234. A text without a digit
// makes std::stol throw.
long Number(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c != ',') digits += c;
  }
  return std::stol(digits);
}

// Both runs use one machine and one log, so the comparison also depends on the dry run leaving the
// log as it was.
TEST_F(SysopRun, TheVerboseLineAgreesWithTheDryRun) {
  files().AddFile("C:\\CALLER", Log());
  ASSERT_EQ(Run({"--dry-run", "--before", "01-01-93", "C:\\CALLER"}), 0) << Out();
  std::smatch found;
  // A match keeps iterators into the text it searched, so the output needs a named string that
  // lives as long as the groups are read.
  const std::string out = Out();
  ASSERT_TRUE(std::regex_search(out, found, std::regex("Kept: +([0-9]+) entr[a-z]+, [0-9]+ lines?, ([0-9]+) bytes?\r\n"
                                                       "Dropped: +([0-9]+) entr[a-z]+, [0-9]+ lines?, ([0-9]+) bytes?")))
      << out;
  // Turned into numbers at once, because the same match object is filled again by the second
  // pattern.
  const Figures dry{Number(found[1]), Number(found[2]), Number(found[3]), Number(found[4])};
  // A dry run writes nothing to standard error, so the one line expected after the second run is
  // the verbose line.
  EXPECT_TRUE(ErrLines().empty());

  ASSERT_EQ(Run({"--verbose", "--before", "01-01-93", "C:\\CALLER"}), 0) << Out();
  ASSERT_EQ(ErrLines().size(), 1u);
  const std::string line = ErrLines().back();
  // Matches the whole line, not a part of it, so nothing else may stand before or after the
  // figures.
  ASSERT_TRUE(std::regex_match(line, found, std::regex("lopshear: kept ([0-9,]+) entr[a-z]+ \\(([0-9,]+) bytes?\\), "
                                                       "dropped ([0-9,]+) entr[a-z]+ \\(([0-9,]+) bytes?\\) before 01-01-93")))
      << line;
  const Figures trimmed{Number(found[1]), Number(found[2]), Number(found[3]), Number(found[4])};
  EXPECT_EQ(trimmed.kept_entries, dry.kept_entries);
  EXPECT_EQ(trimmed.kept_bytes, dry.kept_bytes);
  EXPECT_EQ(trimmed.dropped_entries, dry.dropped_entries);
  EXPECT_EQ(trimmed.dropped_bytes, dry.dropped_bytes);
  // Fixed numbers as well, since two runs that agree could both be wrong: 12-31-92 is dropped,
  // 01-02-93 and 03-15-93 are kept.
  EXPECT_EQ(trimmed.kept_entries, 2);
  EXPECT_EQ(trimmed.dropped_entries, 1);
  // What it says was kept is what the new log holds, and the kept and the
  // dropped bytes make up the log.
  EXPECT_EQ(static_cast<long>(files().Content("C:\\CALLER").size()), trimmed.kept_bytes);
  EXPECT_EQ(static_cast<long>(Log().size()), trimmed.kept_bytes + trimmed.dropped_bytes);
}

TEST_F(SysopRun, NoVerboseLineAfterAFailedRun) {
  files().AddFile("C:\\CALLER", Log());
  // The interpreter reports success but leaves no backup, which ends the run with 90 before
  // anything is trimmed.
  SetInterpreter([](const std::string&, const std::string&, const std::vector<std::string>&) { return 0; });
  EXPECT_EQ(Run({"--verbose", "--before", "01-01-93", "C:\\CALLER"}), 90);
  for (const std::string& line : ErrLines())
    EXPECT_EQ(line.find("lopshear: kept"), std::string::npos) << line;
}

// Dates of two years out of order: the newest is 01-05-93 by the calendar,
// though 12-31-92 is later in the text order.
std::string OldLog() {
  // The newest entry is not the last one either, so a check that looked just at the final date
  // line would name the wrong entry.
  return "**********\r\n"
         "01-05-93 (09:00) NEWEST CALLER   \r\n"
         "  Node 1\r\n"
         "**********\r\n"
         "12-31-92 (10:15) OLD CALLER\r\n";
}

// An unattended run whose cut-off drops every entry changes nothing: the
// next night's copy would put the emptied log over the only backup.
TEST_F(SysopRun, AGivenCutOffThatDropsEveryEntryIsRefusedBeforeTheCopy) {
  struct Case {
    std::vector<std::string> arguments;
    std::string cutoff;
  };
  // 01-06-93 is the day after the newest entry, the earliest cut-off that drops them all. 90 days
  // back from 06-15-26 is 03-17-26: 15 days to 05-31, 31 to 04-30, 30 to 03-31 and 14 more.
  const Case cases[] = {
      {{"--before", "01-06-93", "C:\\CALLER"}, "01-06-93"},
      {{"--keep-days", "90", "C:\\CALLER"}, "03-17-26"},
      {{"--dry-run", "--before", "01-06-93", "C:\\CALLER"}, "01-06-93"},
      {{"--dry-run", "--keep-days", "90", "C:\\CALLER"}, "03-17-26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    Reset();
    files().AddFile("C:\\CALLER", OldLog());
    // An older backup is there so that the checks can show it survives, which is the point of
    // refusing before the copy.
    files().AddFile("C:\\CALLER.BAK", "the backup of last night");
    EXPECT_EQ(Run(c.arguments), 97) << Out();
    EXPECT_NE(Out().find("\r\nCut-off drops every entry, log kept in module LOPSHEAR at address "),
              std::string::npos)
        << Out();
    // The date line is quoted without the three blanks that end it in the log.
    EXPECT_NE(Err().find("lopshear: Cut-off drops every entry, log kept (error 97): the cut-off " +
                         c.cutoff + " drops every entry of the log 'C:\\CALLER': its newest date "
                         "line, '01-05-93 (09:00) NEWEST CALLER', is before it; nothing was copied"),
              std::string::npos)
        << Err();
    EXPECT_EQ(Copies(), 0u);
    EXPECT_FALSE(Asked());
    EXPECT_EQ(files().Content("C:\\CALLER"), OldLog());
    EXPECT_EQ(files().Content("C:\\CALLER.BAK"), "the backup of last night");
  }
}

TEST_F(SysopRun, ACutOffThatKeepsAnEntryOrALogWithoutDateLinesIsCarriedOut) {
  struct Case {
    const char* name;
    std::string log;
    std::vector<std::string> arguments;
    std::string input;
  };
  const std::string no_date_lines = "**********\r\n  Node 1\r\n-1 not a date\r\n";
  // An entry dated on the cut-off day is kept, so the first row is not refused. The last row uses
  // the 01-06-93 that is refused as an option, and passes because it answers the prompt. It must
  // stay last: the check after the loop looks at the machine it leaves behind.
  const Case cases[] = {
      {"the newest entry is the cut-off's day", OldLog(), {"--before", "01-05-93", "C:\\CALLER"}, ""},
      {"no date lines", no_date_lines, {"--before", "01-06-93", "C:\\CALLER"}, ""},
      {"the date piped to the prompt", OldLog(), {"C:\\CALLER"}, "01-06-93\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    files().AddFile("C:\\CALLER", c.log);
    EXPECT_EQ(Run(c.arguments, c.input), 0) << Out() << Err();
    // The backup equals the old log, so the copy was really made and the run was not just ended
    // early.
    EXPECT_EQ(files().Content("C:\\CALLER.BAK"), c.log);
  }
  // The operator's own answer drops every entry, as asked.
  EXPECT_EQ(files().Content("C:\\CALLER").find("CALLER"), std::string::npos) << files().Content("C:\\CALLER");
}

// What the host says of a log whose owner a new log would shut out.
platform::HostCause OwnerLosingAccess() {
  // The report uses the three texts in this order: the name in quotes, the reason, and the advice
  // after the words that nothing was changed.
  return {"CALLER", "the log belongs to board", "run as board or as root"};
}

// A new log that would shut the log's owner out is refused before the
// copy, right after the line that names the log, and before the prompt.
TEST_F(SysopRun, ALogWhoseOwnerWouldLoseAccessIsRefusedBeforeTheCopy) {
  files().AddFile("C:\\CALLER", Log());
  files().AddFile("C:\\CALLER.BAK", "the backup of last night");
  // Set after the log is added, since it is about that file.
  files().MakeOwnerLoseAccess("C:\\CALLER", OwnerLosingAccess());
  EXPECT_EQ(Run({"C:\\CALLER"}, "01-01-93\n"), 98) << Out();
  // The fragment spans both messages, which proves that the refusal follows the line naming the
  // log with nothing in between.
  EXPECT_NE(Out().find("Backing up C:\\CALLER...\r\n\r\nLog's owner would lose access, log kept in "
                       "module LOPSHEAR at address "),
            std::string::npos)
      << Out();
  EXPECT_EQ(ErrLines().size(), 1u) << Err();
  EXPECT_EQ(ErrLines().front(),
            "lopshear: Log's owner would lose access, log kept (error 98): 'CALLER': the log belongs "
            "to board; nothing was copied or changed; run as board or as root");
  EXPECT_EQ(Copies(), 0u);
  EXPECT_FALSE(Asked());
  EXPECT_EQ(files().Content("C:\\CALLER"), Log());
  EXPECT_EQ(files().Content("C:\\CALLER.BAK"), "the backup of last night");
}

// What the real run would refuse around its copy, a dry run tells with the
// same report and exit status, and takes nothing meanwhile.
TEST_F(SysopRun, TheDryRunEndsAsTheRealRunWouldAroundTheCopy) {
  struct Case {
    const char* name;
    // Brings about the obstacle, and runs once the log is in place.
    std::function<void(sim::MemoryFiles&)> set_up;
    int status;
    std::string report;
    std::string said;  // by the dry run
  };
  // The status and the report are expected of the dry run in full; the real run afterwards has to
  // end with the same status.
  const Case cases[] = {
      {"another run holds the folder",
       [](sim::MemoryFiles& f) { ASSERT_EQ(f.AnotherRun()->ClaimFolder("C:\\CALLER"), 0); }, 94,
       "Another run on this folder, log kept", "another run works on this folder"},
      {"an old backup that cannot be replaced",
       [](sim::MemoryFiles& f) { f.AddFile("C:\\CALLER.BAK", "old", platform::attribute::kReadOnly); },
       90, "Backup not made, log kept", "CALLER.BAK cannot be replaced"},
      {"the log's owner would lose access",
       [](sim::MemoryFiles& f) { f.MakeOwnerLoseAccess("C:\\CALLER", OwnerLosingAccess()); }, 98,
       "Log's owner would lose access, log kept",
       "(error 98): 'CALLER': the log belongs to board; nothing was copied or changed; run as board"},
      {"a folder that cannot be written", [](sim::MemoryFiles& f) { f.MakeFolderUnwritable("C:\\"); },
       90, "Backup not made, log kept",
       "the backup CALLER.BAK could not be made in the log's folder; make the folder writable"},
      {"a folder that cannot be written, with an old backup",
       [](sim::MemoryFiles& f) {
         // With a backup already there, the copy needs no new file in the folder. The obstacle is
         // then met at the new log, and the status is 75 where the row without a backup has 90.
         f.AddFile("C:\\CALLER.BAK", "old");
         f.MakeFolderUnwritable("C:\\");
       },
       75, "Path/File access error", "the new log could not be made beside the log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    files().AddFile("C:\\CALLER", Log());
    c.set_up(files());
    // A missing backup counts as an empty text here and in the comparison after the dry run, so a
    // backup that was not there before may not hold anything afterwards.
    const std::string backup_before = files().Exists("C:\\CALLER.BAK") ? files().Content("C:\\CALLER.BAK") : "";
    EXPECT_EQ(Run({"--dry-run", "--before", "01-01-93", "C:\\CALLER"}), c.status) << Out();
    EXPECT_NE(Out().find("Dry run: nothing is copied, removed or written.\r\n"), std::string::npos);
    EXPECT_NE(Out().find("\r\n" + c.report + " in module LOPSHEAR"), std::string::npos) << Out();
    // A refused dry run gives no figures, which could be taken for a run that would succeed.
    EXPECT_EQ(Out().find("Kept:"), std::string::npos) << Out();
    EXPECT_NE(Err().find(c.said), std::string::npos) << Err();
    EXPECT_EQ(files().Content("C:\\CALLER"), Log());
    EXPECT_EQ(files().Exists("C:\\CALLER.BAK") ? files().Content("C:\\CALLER.BAK") : "", backup_before);
    // Has to be checked before the real run below, which may start a copy on the same machine.
    EXPECT_EQ(Copies(), 0u);
    // The real run meets the same refusal.
    EXPECT_EQ(Run({"--before", "01-01-93", "C:\\CALLER"}), c.status) << Out();
    // Just the log is compared after the real run; a run refused after its copy may have replaced
    // the backup by then.
    EXPECT_EQ(files().Content("C:\\CALLER"), Log());
  }
}

TEST_F(SysopRun, TheDryRunLeavesNoClaimOnTheFolder) {
  files().AddFile("C:\\CALLER", Log());
  EXPECT_EQ(Run({"--dry-run", "--before", "01-01-93", "C:\\CALLER"}), 0) << Out();
  // ClaimFolder returns 0 when the claim is granted. A claim left behind would refuse it, as a
  // held folder makes a run end with 94 in the table above.
  EXPECT_EQ(files().AnotherRun()->ClaimFolder("C:\\CALLER"), 0);
}

}  // namespace
}  // namespace lopshear::driver
