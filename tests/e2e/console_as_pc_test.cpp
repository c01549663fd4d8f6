// The console as the PC had it, checked on the built program in a
// pseudo-terminal: output that is never held back, input drawn as it
// arrives, keys that wait for the prompt while the backup copy runs, the
// key decoder's Esc, the key wait's pause, the 255-character limit, a
// terminal always put back (signals, stop and continue), and the terminals
// that cannot address the cursor or must not get colours.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ostream>

#include "tests/e2e/batch_run.h"
#include "tests/e2e/caller_log_fixture.h"
#include "tests/e2e/expected_screens.h"
#include "tests/e2e/pty_session.h"

namespace lopshear::e2e {
namespace {

class ConsoleAsPc : public ::testing::Test {
 protected:
  void SetUp() override {
    log = CallerLog(YearBoundaryEntries());
    scratch.Write("CALLER", log);
  }
  SessionOptions Options(std::vector<std::string> environment = {}) const {
    SessionOptions options;
    options.arguments = {"C:\\CALLER"};
    options.directory = scratch.path();
    options.environment = std::move(environment);
    options.environment.push_back("LOPSHEAR_DRIVES=");
    return options;
  }
  // What a run that answers 01-01-93 leaves, the log trimmed.
  void ExpectTrimmedAt0101() {
    EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
    EXPECT_EQ(scratch.Read("CALLER"), Trimmed(YearBoundaryEntries(), 2));
  }

  ScratchDirectory scratch;
  std::string log;
};

const std::string kAfterAnswer =
    "01-01-93\r\nProcessing Caller Log File...\r\nCaller Log Lopsheared.\r\n";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// --- 1. Console output written through as it is made -----------------------

// Standard output into a file: the prompt is in the file while the prompt
// waits for its key, not only once an answer has been typed blind.
TEST_F(ConsoleAsPc, PromptIsInARedirectedOutputFileWhileThePromptWaits) {
  SessionOptions options = Options();
  options.output_file = scratch.File("run.log");
  PtySession session(options);
  const std::string before_prompt = BatchOutputBeforePrompt("C:\\CALLER", "C:");
  std::string written;
  for (int i = 0; i < 1000 && written != before_prompt; ++i) {
    session.Settle(10);
    written = scratch.Read("run.log");
  }
  EXPECT_EQ(written, before_prompt);
  EXPECT_NE(session.ProgramState(), 0) << "still waiting for the answer";
  EXPECT_EQ(session.WaitForExit(300), -1);
  session.Send("01-01-93\r");
  ASSERT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  EXPECT_EQ(scratch.Read("run.log"), before_prompt + kAfterAnswer);
  ExpectTrimmedAt0101();
}

// Into a pipe (lopshear ... | tee run.log): the same.
TEST_F(ConsoleAsPc, PromptIsInARedirectedOutputPipeWhileThePromptWaits) {
  SessionOptions options = Options();
  options.output_pipe = true;
  PtySession session(options);
  const std::string before_prompt = BatchOutputBeforePrompt("C:\\CALLER", "C:");
  EXPECT_EQ(session.ReadOutput(kPrompt), before_prompt);
  EXPECT_EQ(session.WaitForExit(300), -1) << "still waiting for the answer";
  session.Send("01-01-93\r");
  ASSERT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  EXPECT_EQ(session.ReadOutput("Lopsheared.\r\n"), before_prompt + kAfterAnswer);
  ExpectTrimmedAt0101();
}

// --- 2. Redirected input that never holds back the drawing ------------------

TEST_F(ConsoleAsPc, AnswerFromASlowPipeIsOnTheScreenAsItArrives) {
  SessionOptions options = Options();
  options.input_pipe = true;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
  session.SendInput("01-0");
  EXPECT_TRUE(session.WaitForText("? 01-0", 5000)) << session.ScreenText();
  session.SendInput("1-9");
  EXPECT_TRUE(session.WaitForText("? 01-01-9", 5000)) << session.ScreenText();
  session.SendInput("3");
  EXPECT_TRUE(session.WaitForText("? 01-01-93", 5000)) << session.ScreenText();
  EXPECT_EQ(session.WaitForExit(200), -1) << "no line end yet";
  session.SendInput("\n");
  ASSERT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  EXPECT_EQ(session.Row(14), kPrompt + "01-01-93");
  ExpectTrimmedAt0101();
}

// --- 3. The keyboard buffer across the backup copy --------------------------

// The bundled interpreter behind a stand-in that says when it has started
// and waits for a go before it copies.
TEST_F(ConsoleAsPc, AnswerTypedDuringTheBackupCopyWaitsUnechoedForThePrompt) {
  const std::string interpreter = std::string(LOPSHEAR_BINARY_DIR) + "/command/command.com";
  scratch.Write("slow/command.com", "#!/bin/sh\n"
                                    "touch '" + scratch.File("started") + "'\n"
                                    "while [ ! -e '" + scratch.File("go") + "' ]; do sleep 0.02; done\n"
                                    "exec '" + interpreter + "' \"$@\"\n");
  ASSERT_EQ(chmod(scratch.File("slow/command.com").c_str(), 0755), 0);
  PtySession session(Options({"LOPSHEAR_COMMAND_DIR=" + scratch.File("slow")}));
  ASSERT_TRUE(session.WaitForText("Backing up C:\\CALLER...")) << session.ScreenText();
  for (int i = 0; i < 1000 && !scratch.Exists("started"); ++i) session.Settle(10);
  ASSERT_TRUE(scratch.Exists("started"));
  session.Settle(100);
  const std::size_t mark = session.raw_output().size();
  session.Send("01-01-93\r");  // typed while the copy runs
  session.Settle(300);
  EXPECT_EQ(session.raw_output().substr(mark), "") << "nothing echoed";
  EXPECT_EQ(session.Row(6), "");
  scratch.Write("go", "");
  ASSERT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  EXPECT_EQ(session.Row(6), "Back up filename is C:\\CALLER.BAK");
  EXPECT_EQ(session.Row(14), kPrompt + "01-01-93") << "Enter came as a carriage return";
  EXPECT_EQ(session.Row(15), "Processing Caller Log File...");
  EXPECT_TRUE(session.TerminalAsFound());
  ExpectTrimmedAt0101();
}

// --- 4. Esc and a control byte; the key wait's pause -------------------------

// Esc followed at once by a control byte (as a slow link delivers them) is
// the Esc key, then the control key: never an Alt combination.
TEST_F(ConsoleAsPc, EscThenAControlByteAreTwoKeys) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
  session.Send("abc");
  ASSERT_TRUE(session.WaitForText("? abc"));
  session.Send("\x1b\t");  // Esc erases, Tab enters eight blanks
  session.Settle(200);
  EXPECT_EQ(session.Row(14), kPromptRow);
  EXPECT_EQ(session.CursorColumn(), 58);
  session.Send("x\x1b\x7f");  // Esc erases, Backspace at position 0 has nothing to delete
  session.Settle(200);
  EXPECT_EQ(session.Row(14), kPromptRow);
  EXPECT_EQ(session.CursorColumn(), 50);
  session.Send("y\x1b\x08" "01-01-93");  // the same with Backspace as Ctrl-H
  ASSERT_TRUE(session.WaitForText("? 01-01-93")) << session.ScreenText();
  session.Send("\x1b\r");  // Esc erases, Enter accepts the empty answer: all is kept
  ASSERT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  EXPECT_EQ(session.Row(14), kPromptRow);
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(YearBoundaryEntries(), 0));
}

TEST_F(ConsoleAsPc, EscThenCtrlCBreaksTheRun) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
  session.Send("04-1");
  ASSERT_TRUE(session.WaitForText("? 04-1"));
  session.Send("\x1b\x03");
  ASSERT_TRUE(session.WaitForText("Hit any key to return to system")) << session.ScreenText();
  EXPECT_EQ(session.Row(14), kPrompt + "*Break*");
  EXPECT_EQ(session.PressKeyUntilExit(), 130);
  EXPECT_EQ(scratch.Read("CALLER"), log);
}

// A key pressed as the report appears (3 ms after it) is discarded by the
// pause before the key wait; the next one ends the run.
TEST_F(ConsoleAsPc, KeyWaitIsNotEndedByAKeyPressedAsTheReportAppears) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
  session.Send("\x03");
  ASSERT_TRUE(session.WaitForText("Hit any key to return to system", 30000));
  usleep(3000);
  session.Send("x");
  EXPECT_EQ(session.WaitForExit(700), -1) << "the early key was discarded";
  session.Send("y");
  EXPECT_EQ(session.WaitForExit(), 130);
  EXPECT_TRUE(session.TerminalAsFound());
}

// --- The 255-character limit with piped groups -------------------------------

class AnswerLimit : public ConsoleAsPc, public ::testing::WithParamInterface<int> {
 protected:
  // A date and then letters, as many characters as the parameter.
  static std::string LongAnswer(int length) {
    std::string answer = "01-01-93";
    for (int i = 8; i < length; ++i) answer.push_back(static_cast<char>('a' + i % 26));
    return answer;
  }
};

TEST_P(AnswerLimit, PipedGroupsFillTheAnswerWithItsFirst255Characters) {
  const std::string answer = LongAnswer(GetParam());
  SessionOptions options = Options();
  options.input_pipe = true;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
  session.SendInput(answer + "\r");
  ASSERT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  // The prompt row holds 31 characters of the answer, then come two full rows
  // and 64 characters: 255.
  const std::string kept = answer.substr(0, 255);
  EXPECT_EQ(session.Row(14), kPrompt + kept.substr(0, 31));
  EXPECT_EQ(session.Row(15), kept.substr(31, 80));
  EXPECT_EQ(session.Row(16), kept.substr(111, 80));
  EXPECT_EQ(session.Row(17), kept.substr(191));
  EXPECT_EQ(session.Row(18), "Processing Caller Log File...");
  ExpectTrimmedAt0101();
}

TEST_P(AnswerLimit, BothStreamsRedirected) {
  const std::string answer = LongAnswer(GetParam());
  BatchOptions options;
  options.arguments = {"C:\\CALLER"};
  options.directory = scratch.path();
  options.environment = {"LOPSHEAR_DRIVES="};
  options.input = answer + "\r\n";
  const BatchResult result = RunBatch(options);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const std::string before_prompt = BatchOutputBeforePrompt("C:\\CALLER", "C:");
  ASSERT_EQ(result.out.compare(0, before_prompt.size(), before_prompt), 0) << result.out;
  // The Bells come as the groups that no longer fit are refused, before the
  // answer is written with its carriage return.
  std::string rest = result.out.substr(before_prompt.size());
  const std::size_t bells = rest.find_first_not_of('\a');
  EXPECT_GE(bells, 1u);
  rest = rest.substr(bells);
  EXPECT_EQ(rest, answer.substr(0, 255) +
                      "\r\nProcessing Caller Log File...\r\nCaller Log Lopsheared.\r\n");
  ExpectTrimmedAt0101();
}

INSTANTIATE_TEST_SUITE_P(Lengths, AnswerLimit, ::testing::Values(256, 300),
                         [](const auto& info) { return "Of" + std::to_string(info.param); });

// --- 5. A terminal always put back -------------------------------------------

// A stop at the prompt puts the terminal back as it was found; the continue
// takes raw mode and the hidden or shown cursor again, redraws no text, and
// the answer typed then is accepted.
TEST_F(ConsoleAsPc, StopAndContinueAtThePrompt) {
  for (int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    scratch.Write("CALLER", log);
    SessionOptions options = Options();
    options.job = true;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
    session.Settle(100);
    session.Signal(stop);
    ASSERT_TRUE(session.WaitForStopped(true)) << strsignal(stop);
    session.Settle(100);
    EXPECT_TRUE(session.TerminalAsFound()) << strsignal(stop);
    EXPECT_TRUE(session.CursorVisible());
    const std::size_t mark = session.raw_output().size();
    session.Signal(SIGCONT);
    ASSERT_TRUE(session.WaitForStopped(false)) << strsignal(stop);
    session.Settle(200);
    EXPECT_FALSE(session.TerminalRestored()) << strsignal(stop) << ": raw again";
    const std::string after = session.raw_output().substr(mark);
    EXPECT_EQ(after.find("Lopshear"), std::string::npos) << "no text redrawn: " << after;
    EXPECT_EQ(after.find("Date to delete"), std::string::npos) << after;
    EXPECT_TRUE(session.CursorVisible());
    EXPECT_EQ(session.CursorRow(), 14);
    EXPECT_EQ(session.CursorColumn(), 50);
    EXPECT_EQ(session.Row(14), kPromptRow);
    session.Send("01-01-93\r");
    ASSERT_EQ(session.WaitForExit(), 0) << strsignal(stop) << "\n" << session.ScreenText();
    EXPECT_EQ(session.Row(14), kPrompt + "01-01-93") << "Enter is a key again, not a line feed";
    EXPECT_TRUE(session.TerminalAsFound()) << strsignal(stop);
    ExpectTrimmedAt0101();
  }
}

// A stop while the trim runs (the cursor hidden): the continue hides it
// again and the run goes on to its end.
TEST_F(ConsoleAsPc, StopAndContinueDuringTheTrimHidesTheCursorAgain) {
  std::vector<LogEntry> entries;
  for (int i = 0; i < 60000; ++i)
    entries.push_back({i % 2 == 0 ? "12-31-92" : "01-02-93", {"Node 1   2400 bps"}});
  log = CallerLog(entries);
  scratch.Write("CALLER", log);
  SessionOptions options = Options();
  options.job = true;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPromptRow, 60000)) << session.ScreenText();
  // The backup is checked and trimmed in one pass right after the answer,
  // before "Processing Caller Log File..." is shown: the stop is sent as
  // soon as the answer stands on the screen.
  session.Send("01-01-93\r");
  ASSERT_TRUE(session.WaitForText("01-01-93", 60000));
  session.Signal(SIGTSTP);
  ASSERT_TRUE(session.WaitForStopped(true));
  session.Settle(50);
  if (session.ScreenText().find("Caller Log Lopsheared.") != std::string::npos)
    GTEST_SKIP() << "the trim was over before the stop";
  EXPECT_TRUE(session.TerminalAsFound());
  EXPECT_TRUE(session.CursorVisible());
  session.Signal(SIGCONT);
  ASSERT_TRUE(session.WaitForStopped(false));
  session.Settle(100);
  if (session.ProgramState() != 0 && session.ScreenText().find("Lopsheared.") == std::string::npos) {
    EXPECT_FALSE(session.CursorVisible()) << "hidden again while the trim runs";
  }
  ASSERT_EQ(session.WaitForExit(60000), 0) << session.ScreenText();
  EXPECT_EQ(session.Row(16), "Caller Log Lopsheared.");
  EXPECT_TRUE(session.CursorVisible());
  EXPECT_TRUE(session.TerminalAsFound());
}

// Every signal whose default action ends the process puts the terminal
// back first (every mode, as `stty -g` shows them, and the cursor shown),
// then ends the run by that signal: at the prompt and while the trim runs.
struct FatalSignal {
  int signal_number;
  bool during_trim;
};

void PrintTo(const FatalSignal& fatal, std::ostream* out) {
  *out << strsignal(fatal.signal_number) << (fatal.during_trim ? " during the trim" : " at the prompt");
}

class FatalSignals : public ConsoleAsPc, public ::testing::WithParamInterface<FatalSignal> {};

TEST_P(FatalSignals, PutTheTerminalBackAndEndTheRun) {
  const FatalSignal fatal = GetParam();
  if (fatal.during_trim) {
    std::vector<LogEntry> entries;
    for (int i = 0; i < 60000; ++i)
      entries.push_back({i % 2 == 0 ? "12-31-92" : "01-02-93", {"Node 1   2400 bps"}});
    log = CallerLog(entries);
    scratch.Write("CALLER", log);
  }
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText(kPromptRow, 60000)) << session.ScreenText();
  if (fatal.during_trim) {
    // The backup is checked and trimmed in one pass right after the answer,
    // before "Processing Caller Log File..." is shown: the signal is sent
    // as soon as the answer stands on the screen.
    session.Send("01-01-93\r");
    ASSERT_TRUE(session.WaitForText("01-01-93", 60000));
    if (session.TerminalRestored()) GTEST_SKIP() << "the trim was over before the signal";
  } else {
    session.Settle(100);
    EXPECT_FALSE(session.TerminalRestored());
  }
  session.Signal(fatal.signal_number);
  const int status = session.WaitForExit(60000);
  if (fatal.during_trim && status == 0) GTEST_SKIP() << "the trim was over before the signal";
  EXPECT_EQ(status, 128 + fatal.signal_number) << strsignal(fatal.signal_number);
  EXPECT_TRUE(session.TerminalAsFound()) << strsignal(fatal.signal_number);
  EXPECT_TRUE(session.CursorVisible()) << strsignal(fatal.signal_number);
  EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
  if (!fatal.during_trim) {
    EXPECT_EQ(scratch.Read("CALLER"), log);
  }
}

std::vector<FatalSignal> AllFatalSignals() {
  std::vector<FatalSignal> all;
  for (bool during_trim : {false, true}) {
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGPIPE, SIGXCPU, SIGIO, SIGPWR, SIGSYS,
                              SIGSTKFLT})
      all.push_back({signal_number, during_trim});
    all.push_back({SIGRTMIN, during_trim});
    all.push_back({SIGRTMAX, during_trim});
  }
  return all;
}

std::string SignalName(const ::testing::TestParamInfo<FatalSignal>& info) {
  const char* name = sigabbrev_np(info.param.signal_number);
  std::string text = name != nullptr ? name : "SIG" + std::to_string(info.param.signal_number);
  for (char& c : text)
    if (c == '+' || c == '-') c = '_';
  return text + (info.param.during_trim ? "_DuringTheTrim" : "_AtThePrompt");
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignals, ::testing::ValuesIn(AllFatalSignals()),
                         SignalName);

// --- 6. Terminals that cannot address the cursor, or must not get colours ----

// TERM=dumb and TERM unset: the screens as plain text, byte for byte what
// redirected output holds, with the keyboard still read.
class Teletype : public ConsoleAsPc, public ::testing::WithParamInterface<const char*> {};

TEST_P(Teletype, ScreensArePlainTextAndTheKeyboardIsRead) {
  SessionOptions options = Options();
  options.term = GetParam();
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
  session.Settle(100);
  EXPECT_EQ(session.raw_output(), BatchOutputBeforePrompt("C:\\CALLER", "C:"));
  session.Send("01-01-9x\x7f" "3");  // a typing mistake mended with Backspace
  ASSERT_TRUE(session.WaitForText("? 01-01-93")) << session.ScreenText();
  session.Send("\r");
  ASSERT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  const std::string& out = session.raw_output();
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no escape sequence at all";
  EXPECT_TRUE(EndsWith(out, "\r\nProcessing Caller Log File...\r\nCaller Log Lopsheared.\r\n"))
      << out;
  EXPECT_EQ(session.Row(14), kPrompt + "01-01-93");
  EXPECT_EQ(session.Row(15), "Processing Caller Log File...");
  EXPECT_TRUE(session.TerminalAsFound());
  ExpectTrimmedAt0101();
}

TEST_P(Teletype, BreakAndTheKeyWait) {
  SessionOptions options = Options();
  options.term = GetParam();
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
  session.Send("04\x03");
  ASSERT_TRUE(session.WaitForText("Hit any key to return to system")) << session.ScreenText();
  EXPECT_EQ(session.PressKeyUntilExit(), 130);
  EXPECT_EQ(session.raw_output().find('\x1b'), std::string::npos);
  EXPECT_TRUE(EndsWith(session.raw_output(),
                       kPrompt + "04*Break*\r\nHit any key to return to system\r\n"
                                 "lopshear: *Break*: the run was broken off at the date prompt; "
                                 "the log is as it was\r\n"))
      << session.raw_output();
  EXPECT_TRUE(session.TerminalAsFound());
}

INSTANTIATE_TEST_SUITE_P(Terms, Teletype, ::testing::Values("dumb", ""),
                         [](const auto& info) {
                           return std::string(info.param).empty() ? std::string("Unset")
                                                                  : std::string(info.param);
                         });

// NO_COLOR: the same screens, the cursor addressed and shaped as always,
// in the terminal's own colours.
TEST_F(ConsoleAsPc, NoColourDropsTheColoursAndKeepsEverythingElse) {
  PtySession session(Options({"NO_COLOR=1"}));
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
  session.Settle(100);
  EXPECT_EQ(session.Row(1), kBanner);
  EXPECT_EQ(session.Row(5), "Backing up C:\\CALLER...");
  EXPECT_EQ(session.Row(7), "Unless deleted manually, it won't be replaced until Lopshear is re-run");
  EXPECT_EQ(session.CursorRow(), 14);
  EXPECT_EQ(session.CursorColumn(), 50);
  EXPECT_TRUE(session.CursorVisible());
  for (int row : {1, 5, 7, 14}) EXPECT_EQ(session.Foreground(row, 1), -1) << "row " << row;
  session.Send("01-01-93\r");
  ASSERT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  EXPECT_EQ(session.Foreground(16, 1), -1);
  const std::string& out = session.raw_output();
  for (const char* colour : {";36;", ";96;", ";93;", ";97;", ";37;", ";40m"})
    EXPECT_EQ(out.find(colour), std::string::npos) << colour;
  EXPECT_NE(out.find("\x1b[1;24r"), std::string::npos) << "the text window as always";
  ExpectTrimmedAt0101();
}

// An empty NO_COLOR is as if it were not set.
TEST_F(ConsoleAsPc, EmptyNoColourKeepsTheColours) {
  PtySession session(Options({"NO_COLOR="}));
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
  session.Settle(100);
  EXPECT_EQ(session.Foreground(1, 1), PaletteIndex(15));
  EXPECT_EQ(session.Foreground(14, 1), PaletteIndex(14));
  session.Send("\x03");
  ASSERT_TRUE(session.WaitForText("Hit any key"));
  EXPECT_EQ(session.PressKeyUntilExit(), 130);
}

}  // namespace
}  // namespace lopshear::e2e
