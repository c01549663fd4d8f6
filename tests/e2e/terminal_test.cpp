// Interactive runs in a pseudo-terminal, the screen read back through a
// terminal emulator.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/e2e/caller_log_fixture.h"
#include "tests/e2e/expected_screens.h"
#include "tests/e2e/pty_session.h"

namespace lopshear::e2e {
namespace {

// The scratch folder becomes the run's directory, so it has to outlive the session: each test
// declares it before the session, or has it as a fixture member, and locals are destroyed in
// reverse order.
SessionOptions Options(const ScratchDirectory& scratch, std::vector<std::string> arguments,
                       int columns = 80, int rows = 25) {
  SessionOptions options;
  options.arguments = std::move(arguments);
  options.directory = scratch.path();
  options.columns = columns;
  options.rows = rows;
  options.environment = {"LOPSHEAR_DRIVES="};
  return options;
}

// Every non-blank cell of the row in the colour.
void ExpectRowColour(PtySession& session, int row, int pc_colour) {
  // The row is indexed by byte, so this holds for text with one byte to a cell. Columns count from
  // 1 and the string from 0: column 50 is text[49].
  const std::string text = session.Row(row);
  for (int column = 1; column <= static_cast<int>(text.size()); ++column) {
    if (text[static_cast<std::size_t>(column - 1)] == ' ') continue;
    // The first wrong cell ends the check of this row, which saves a failure for every cell after
    // it. A fatal assertion returns from this helper only, so the calling test goes on.
    ASSERT_EQ(session.Foreground(row, column), PaletteIndex(pc_colour))
        << "row " << row << " column " << column << ": " << text;
  }
}

TEST(Terminal, UsageScreenInBrightWhite) {
  ScratchDirectory scratch;
  PtySession session(Options(scratch, {}));
  ASSERT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  // Rows that hold text, in ascending order; a row missing here is expected to be blank.
  const std::vector<std::pair<int, std::string>> rows = {
      {1, kBanner},
      {2, kNotice},
      {5, "LOPSHEAR 1.0   PCBoard Caller Log Size Controller"},
      {8, "Parameters:    LOPSHEAR [drive:\\path\\filename]"},
      {10, "                        (path & filename of caller log)"},
      {12, "Example:"},
      {14, "                lopshear c:\\pcb\\main\\caller"},
      {16, "When prompted, enter the date (MM-DD-YY format) to delete up to."},
      {19, kNotice}};
  // The next entry not yet met. Rows 1 and 2 use up the first two entries, rows 3 and 4 are
  // checked as blank, and row 5 meets the third. An entry out of order would never match, and the
  // rows after it would all be expected blank.
  std::size_t next = 0;
  for (int row = 1; row <= 25; ++row) {
    if (next < rows.size() && rows[next].first == row) {
      EXPECT_EQ(session.Row(row), rows[next].second) << "row " << row;
      ExpectRowColour(session, row, 15);
      ++next;
    } else {
      EXPECT_EQ(session.Row(row), "") << "row " << row;
    }
  }
  // The last text is on row 19, so one blank row stands between it and the cursor.
  EXPECT_EQ(session.CursorRow(), 21);
  EXPECT_EQ(session.CursorColumn(), 1);
  EXPECT_TRUE(session.CursorVisible());
  EXPECT_TRUE(session.TerminalRestored());
}

class PromptScreen : public ::testing::Test {
 protected:
  // The log is kept in memory as well as on disk, because the run rewrites the file and the backup
  // is compared with the bytes from before.
  void SetUp() override {
    log = CallerLog(YearBoundaryEntries());
    scratch.Write("CALLER", log);
  }
  ScratchDirectory scratch;
  std::string log;
};

TEST_F(PromptScreen, RowsAndColoursWhileThePromptWaitsAndAfter) {
  // Given in lower case on purpose: the rows below expect the name in capitals, C:\CALLER.
  PtySession session(Options(scratch, {"c:\\caller"}));
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
  // The prompt's text can be on the screen before the output that follows it has been read, and
  // the cursor is checked below.
  session.Settle();
  struct Row {
    int row;
    std::string text;
    int colour;
  };
  // Blank rows carry colour 0 only as a filler; the loop checks no colour where the text is empty.
  const std::vector<Row> rows = {
      {1, kBanner, 15},
      {2, kNotice, 15},
      {3, "", 0},
      {4, "", 0},
      {5, "Backing up C:\\CALLER...", 3},
      {6, "Back up filename is C:\\CALLER.BAK", 3},
      {7, "Unless deleted manually, it won't be replaced until Lopshear is re-run", 11},
      {8, "", 0},
      {9, "", 0},
      {10, "Please enter the date that you wish to DELETE entries PRIOR to.", 3},
      {11, "For example if you wanted to keep entries from 04-13-93 to present,", 3},
      {12, "you would enter \"04-13-93\" without the quotes.", 3},
      {13, "", 0},
      {14, "Date to delete prior to (format is MM-DD-YY) : ?", 14}};
  for (const Row& row : rows) {
    EXPECT_EQ(session.Row(row.row), row.text) << "row " << row.row;
    if (!row.text.empty()) ExpectRowColour(session, row.row, row.colour);
  }
  EXPECT_EQ(session.CursorRow(), 14);
  // The prompt row is 48 characters long and ends in the question mark; a space follows it, so the
  // answer starts at column 50.
  EXPECT_EQ(session.CursorColumn(), 50);
  EXPECT_TRUE(session.CursorVisible());

  session.Send("01-01-93");
  // The echo is awaited before Enter is sent, so that the colour of the first digit, at column 50,
  // is read while the answer is still being edited.
  ASSERT_TRUE(session.WaitForText("? 01-01-93"));
  EXPECT_EQ(session.Foreground(14, 50), PaletteIndex(14));
  session.Send("\r");
  ASSERT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  EXPECT_EQ(session.Row(15), "Processing Caller Log File...");
  EXPECT_EQ(session.Row(16), "Caller Log Lopsheared.");
  ExpectRowColour(session, 15, 3);
  ExpectRowColour(session, 16, 3);
  EXPECT_EQ(session.CursorRow(), 17);
  EXPECT_EQ(session.CursorColumn(), 1);
  EXPECT_TRUE(session.TerminalRestored());
  // The backup holds the whole old log, while the log itself has lost the entries before 01-01-93.
  // That date goes with 2 in Trimmed; the later answer 03-15-93 goes with 3.
  EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(YearBoundaryEntries(), 2));
}

TEST_F(PromptScreen, FortyColumnsPutTheQuotesTailOnItsOwnRow) {
  PtySession session(Options(scratch, {"C:\\CALLER"}, 40));
  // Only the start of the prompt is awaited: at 48 characters it cannot stand on one row of 40.
  ASSERT_TRUE(session.WaitForText("Date to delete")) << session.ScreenText();
  session.Settle();
  const std::string screen = session.ScreenText();
  // The line is printed in pieces, and a piece that does not fit moves down whole. The text up to
  // the closing quote takes 26 columns and the tail 20, which makes 46, so the tail starts the
  // next row with its leading space instead of being split at column 40.
  EXPECT_NE(screen.find("you would enter \"04-13-93\"\n without the quotes.\n"), std::string::npos)
      << screen;
}

TEST_F(PromptScreen, RedoFromStartScrollsTheBannerAway) {
  PtySession session(Options(scratch, {"C:\\CALLER"}));
  ASSERT_TRUE(session.WaitForText(kPromptRow));
  // The comma makes two values of an answer that should be one, so it is refused and asked again.
  // From the second round on the same words are already on the screen, so the loop waits for quiet
  // output and not for text.
  for (int i = 0; i < 4; ++i) {
    session.Send("1,2\r");
    session.Settle(200);
  }
  const std::string screen = session.ScreenText();
  EXPECT_NE(screen.find("Redo from start"), std::string::npos) << screen;
  EXPECT_NE(session.Row(1), kBanner);
  EXPECT_EQ(session.Row(25), "");  // the bottom row never scrolls
  session.Send("\x03");
  ASSERT_TRUE(session.WaitForText("Hit any key to return to system"));
  // 130 is 128 plus 2, the number of SIGINT, as a shell reports a run ended by Ctrl-C.
  EXPECT_EQ(session.PressKeyUntilExit(), 130);
}

TEST_F(PromptScreen, CtrlCLeavesTheLogNextToItsBackup) {
  PtySession session(Options(scratch, {"C:\\CALLER"}));
  ASSERT_TRUE(session.WaitForText(kPromptRow));
  session.Send("04-1");
  ASSERT_TRUE(session.WaitForText("? 04-1"));
  session.Send("\x03");
  ASSERT_TRUE(session.WaitForText("Hit any key to return to system")) << session.ScreenText();
  // The break mark goes straight after the unfinished answer on the same row, and the key wait
  // starts on the next.
  EXPECT_EQ(session.Row(14), kPrompt + "04-1*Break*");
  EXPECT_EQ(session.Row(15), "Hit any key to return to system");
  EXPECT_EQ(session.PressKeyUntilExit(), 130);
  EXPECT_TRUE(session.TerminalRestored());
  // The prompt comes after the backup is made and before the log is touched, so a break here
  // leaves two equal files.
  EXPECT_EQ(scratch.Read("CALLER"), log);
  EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
}

TEST_F(PromptScreen, TerminationSignalPutsTheTerminalBack) {
  PtySession session(Options(scratch, {"C:\\CALLER"}));
  ASSERT_TRUE(session.WaitForText(kPromptRow));
  session.Signal(SIGTERM);
  // No key is pressed: unlike Ctrl-C, the signal ends the run without the key wait. The status is
  // 143, 128 plus 15.
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
  EXPECT_TRUE(session.TerminalRestored());
  EXPECT_EQ(scratch.Read("CALLER"), log);
}

}  // namespace
}  // namespace lopshear::e2e

namespace lopshear::e2e {
namespace {

// Block is expected once Ins has been sent, underline while typing still overwrites.
constexpr int kShapeBlock = 1;      // the emulator's cursor shapes
constexpr int kShapeUnderline = 2;

// Keys as a terminal sends them: an arrow, Home, Ins, Del, Ctrl-Right,
// Backspace as 127, a lone Esc; the cursor's shape follows insert mode.
TEST(LineEditorKeys, TerminalKeysEditTheAnswer) {
  ScratchDirectory scratch;
  const std::string log = CallerLog(YearBoundaryEntries());
  scratch.Write("CALLER", log);
  SessionOptions options;
  options.arguments = {"C:\\CALLER"};
  options.directory = scratch.path();
  options.environment = {"LOPSHEAR_DRIVES="};
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();

  session.Send("12-31-92");
  ASSERT_TRUE(session.WaitForText("? 12-31-92"));
  session.Send("\x1b");  // a lone Esc clears the answer
  // Esc is also the first byte of the sequences for Home and Ins sent below. The pause leaves it
  // alone long enough to be taken as a key of its own.
  session.Settle(300);
  EXPECT_EQ(session.Row(14), kPromptRow);

  // The X is typed wrong, taken back and replaced by 3. The literal is split because a hex escape
  // takes in every hex digit after it, and the 3 would become part of the escape.
  session.Send("03-15-9X\x7f" "3");  // Backspace as the terminal sends it
  ASSERT_TRUE(session.WaitForText("? 03-15-93")) << session.ScreenText();
  EXPECT_EQ(session.CursorShape(), kShapeUnderline);
  session.Send("\x1b[H\x1b[2~");  // Home, then Ins
  session.Settle(300);
  EXPECT_EQ(session.CursorShape(), kShapeBlock);
  EXPECT_EQ(session.CursorColumn(), 50);
  // From column 50 the 0 makes 003-15-93 with the cursor on the second 0; Del removes that one and
  // 03-15-93 is back.
  session.Send("0\x1b[3~");  // inserted in front, then Del takes the old first digit
  ASSERT_TRUE(session.WaitForText("? 03-15-93")) << session.ScreenText();
  session.Send("\x1b[1;5C\x1b[D");  // Ctrl-Right to the next word, Left back one
  session.Settle(300);
  EXPECT_GT(session.CursorColumn(), 50);
  // Enter is sent after the cursor has been moved about, and the trim below shows that the whole
  // answer counts, not just the part before the cursor.
  session.Send("\r");
  EXPECT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(YearBoundaryEntries(), 3));
}


// Esc with a new answer behind it in one write, as a fast typist or a
// paste delivers them: the old answer is cleared before the new one is
// typed, though the new one begins with a digit.
TEST(LineEditorKeys, EscAndANewAnswerInOneWriteReplaceTheAnswer) {
  ScratchDirectory scratch;
  scratch.Write("CALLER", CallerLog(YearBoundaryEntries()));
  PtySession session(Options(scratch, {"C:\\CALLER"}));
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
  // Split after the escape because 0 and 3 are hex digits and would be read into it. Had the old
  // answer survived, row 14 and the trim would both differ from what is expected.
  session.Send("12-31-92\x1b" "03-15-93\r");
  EXPECT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  EXPECT_EQ(session.Row(14), kPromptRow + " 03-15-93");
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(YearBoundaryEntries(), 3));
}

// With no controlling terminal while the standard streams are still on the
// terminal, that terminal is the screen and keyboard: the answer shows once,
// as the line editor draws it, and is not echoed by the terminal as well.
TEST(Terminal, WithoutAControllingTerminalTheStandardStreamsTerminalIsTheConsole) {
  ScratchDirectory scratch;
  scratch.Write("CALLER", CallerLog(YearBoundaryEntries()));
  SessionOptions options = Options(scratch, {"C:\\CALLER"});
  options.controlling_terminal = false;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
  session.Send("03-15-93");
  ASSERT_TRUE(session.WaitForText("? 03-15-93")) << session.ScreenText();
  session.Send("\r");
  EXPECT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  const std::string screen = session.ScreenText();
  // The first and the last match are the same, so the answer is there no more than once. Two
  // failed searches would be equal too; the row check that follows rules that out.
  EXPECT_EQ(screen.find("03-15-93"), screen.rfind("03-15-93")) << screen;
  EXPECT_EQ(session.Row(14), kPromptRow + " 03-15-93") << screen;
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(YearBoundaryEntries(), 3));
  EXPECT_TRUE(session.TerminalAsFound());
}

}  // namespace
}  // namespace lopshear::e2e
