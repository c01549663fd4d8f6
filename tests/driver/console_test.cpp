/*
 * Drives the console on a simulated machine and compares the cells, colours and cursor of the
 * screen, or the bytes of redirected output. A test builds a ConsoleRig, which starts the console,
 * then prints and reads the screen back. Text lives in rows 1 to H-1 and scrolls there, while the
 * bottom row is changed by ClearScreen alone. The output position may stand one column past the
 * edge, a wrap still pending, and much of the file depends on that state. The last tests cover the
 * handover to a child process and the end of a run.
 */
#include "driver/console.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/driver/console_rig.h"

namespace lopshear::driver {
namespace {

using platform::CursorPosition;
using platform::CursorShape;

TEST(ConsoleTest, FirstClearScreenBlanksEverythingInLightGrey) {
  ConsoleRig rig(80, 25);
  // A letter and a colour that ClearScreen does not use make a cell it missed stand out.
  rig.screen().Fill('X', 0x4E);
  rig.screen().SetCursor({12, 30});
  rig.console.ClearScreen();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // ASSERT stops at the first wrong cell, so one fault does not produce thousands of messages.
      ASSERT_EQ(rig.screen().At(row, column).character, ' ') << row << "," << column;
      ASSERT_EQ(rig.screen().At(row, column).attribute, 7) << row << "," << column;
    }
  }
  EXPECT_EQ(rig.console.Position(), (CursorPosition{1, 1}));
  EXPECT_EQ(rig.screen().Cursor(), (CursorPosition{1, 1}));
}

TEST(ConsoleTest, ColoursAreForegroundOnBlackWithBlinkFromSixteen) {
  struct Case {
    int foreground;
    std::uint8_t attribute;
  };
  // The lower four bits are the colour, and 16 or more sets the top bit for blinking: 20 is 16 + 4
  // and gives 0x80 + 0x04, which is 0x84.
  for (const Case c : {Case{3, 0x03}, Case{11, 0x0B}, Case{14, 0x0E}, Case{15, 0x0F},
                       Case{0, 0x00}, Case{16, 0x80}, Case{20, 0x84}, Case{31, 0x8F}}) {
    ConsoleRig rig(80, 25);
    rig.console.ClearScreen();
    rig.console.SetColour(c.foreground);
    rig.console.PrintText("ab");
    EXPECT_EQ(rig.screen().At(1, 1).attribute, c.attribute) << c.foreground;
    EXPECT_EQ(rig.screen().At(1, 2).attribute, c.attribute) << c.foreground;
    EXPECT_EQ(rig.screen().At(1, 3).attribute, 7) << "cells not written keep their colour";
  }
}

TEST(ConsoleTest, ColourOutsideRangeIsIllegalFunctionCall) {
  // -1 and 32 lie just outside the permitted 0 to 31.
  for (int foreground : {-1, 32, 255}) {
    // Standard output is redirected so that the report can be searched for as plain text in out().
    ConsoleRig rig(80, 25, true, false);
    EXPECT_EQ(rig.RunToEnd([&] { rig.console.SetColour(foreground); }),
              fatal::error::kIllegalFunctionCall);
    EXPECT_NE(rig.out().find("Illegal function call"), std::string::npos);
  }
}

TEST(ConsoleTest, TextKeepsEarlierColours) {
  ConsoleRig rig(80, 25);
  rig.console.ClearScreen();
  rig.console.SetColour(15);
  rig.console.PrintText("A");
  rig.console.SetColour(3);
  rig.console.PrintLine("B");
  EXPECT_EQ(rig.screen().At(1, 1).attribute, 15);
  EXPECT_EQ(rig.screen().At(1, 2).attribute, 3);
  EXPECT_EQ(rig.screen().RowText(1), "AB");
  EXPECT_EQ(rig.console.Position(), (CursorPosition{2, 1}));
}

// A text that does not fit behind the output position starts a new row;
// one that fits exactly stays.
TEST(ConsoleTest, FitRule) {
  struct Case {
    int width;
    int start_column;
    std::size_t length;
    int text_row;     // where the text begins
    int text_column;
  };
  // The room left is width - column + 1. At column 27 of 40 it is 14, too little for 20; at column
  // 50 of 80 it is 31, so 31 characters stay and 32 move down. At column 1 a text stays whatever
  // its length, since a new row would gain nothing.
  const Case cases[] = {
      {40, 27, 20, 2, 1},    // 20 places needed, 14 left
      {40, 21, 20, 1, 21},   // fits exactly
      {40, 1, 60, 1, 1},     // too long, but already at column 1: continues at the edge
      {80, 2, 256, 2, 1},    // 256 or more always starts a new row
      {80, 1, 256, 1, 1},
      {80, 50, 31, 1, 50},
      {80, 50, 32, 2, 1},
      {40, 41, 1, 2, 1},     // pending wrap: no room at all
      {40, 41, 0, 1, 41},    // an empty text fits anywhere
  };
  for (const Case& c : cases) {
    ConsoleRig rig(c.width, 25);
    rig.console.ClearScreen();
    // One dot less than the start column brings the position there: 26 dots lead to column 27. For
    // start column 41 the 40 dots fill the row and leave the wrap pending.
    rig.console.WriteText(std::string(static_cast<std::size_t>(c.start_column - 1), '.'));
    ASSERT_EQ(rig.console.Position().column, c.start_column);
    const std::string text(c.length, 'T');
    rig.console.PrintText(text);
    const std::string where = std::to_string(c.width) + "/" + std::to_string(c.start_column) +
                              "/" + std::to_string(c.length);
    // An empty text writes no cell to look at, so the position alone shows that it caused no new
    // row.
    if (c.length == 0) {
      EXPECT_EQ(rig.console.Position(), (CursorPosition{c.text_row, c.text_column})) << where;
      continue;
    }
    EXPECT_EQ(rig.screen().At(c.text_row, c.text_column).character, 'T') << where;
    // A dot directly to the left proves that the text went on in the same row. If it moved down,
    // the row above must hold the dots and nothing else, so no part of the text was written before
    // the break.
    if (c.text_column > 1) {
      EXPECT_EQ(rig.screen().At(c.text_row, c.text_column - 1).character, '.') << where;
    } else if (c.text_row > 1) {
      EXPECT_EQ(rig.screen().RowText(c.text_row - 1),
                std::string(static_cast<std::size_t>(c.start_column - 1), '.'))
          << where;
    }
  }
}

TEST(ConsoleTest, FullRowLineMovesDownOneRowOnly) {
  ConsoleRig rig(80, 25);
  rig.console.ClearScreen();
  rig.console.PrintText(std::string(80, 'w'));
  // The position counts one column past the edge, where the hardware cursor can't stand, so here
  // the two differ.
  EXPECT_EQ(rig.console.Position(), (CursorPosition{1, 81})) << "pending wrap";
  EXPECT_EQ(rig.screen().Cursor(), (CursorPosition{1, 80})) << "visible cursor stays in column W";
  // The line end uses up the pending wrap instead of adding to it; otherwise a full line would be
  // followed by an empty row.
  rig.console.LineEnd();
  EXPECT_EQ(rig.console.Position(), (CursorPosition{2, 1}));
  rig.console.PrintLine("next");
  EXPECT_EQ(rig.screen().RowText(2), "next");
}

TEST(ConsoleTest, PendingWrapHappensWithTheNextPrintableCharacter) {
  ConsoleRig rig(40, 25);
  rig.console.ClearScreen();
  rig.console.WriteText(std::string(40, 'a'));
  // Filling the row does not touch the next one yet; the wrap waits for a character that needs the
  // room.
  EXPECT_EQ(rig.screen().RowText(2), "");
  rig.console.WriteText("b");
  EXPECT_EQ(rig.screen().RowText(1), std::string(40, 'a'));
  EXPECT_EQ(rig.screen().RowText(2), "b");
  EXPECT_EQ(rig.console.Position(), (CursorPosition{2, 2}));
}

TEST(ConsoleTest, LongTextContinuesAtTheRightEdge) {
  ConsoleRig rig(40, 25);
  rig.console.ClearScreen();
  rig.console.PrintText("Backing up ");
  std::string path = "C:\\" + std::string(45, 'P');
  // After 11 columns 29 are left, too few for the 51 characters of path and dots. They start in
  // row 2, fill its 40 columns and run on with 11 in row 3, and the line end leads to row 4.
  rig.console.PrintLine(path + "...");
  EXPECT_EQ(rig.screen().RowText(1), "Backing up");
  EXPECT_EQ(rig.screen().RowText(2), path.substr(0, 40));
  EXPECT_EQ(rig.screen().RowText(3), path.substr(40) + "...");
  EXPECT_EQ(rig.console.Position(), (CursorPosition{4, 1}));
}

// The five-piece line of the main path on a 40-column screen.
TEST(ConsoleTest, PieceThatNoLongerFitsStartsItsOwnRow) {
  ConsoleRig rig(40, 25);
  rig.console.ClearScreen();
  rig.console.PrintText("you would enter ");
  rig.console.PrintText("\"");
  rig.console.PrintText("04-13-93");
  rig.console.PrintText("\"");
  // The first four pieces take 16 + 1 + 8 + 1 = 26 columns, which leaves 14 for a piece of 20. It
  // moves down as a whole and keeps its leading blank.
  rig.console.PrintLine(" without the quotes.");
  EXPECT_EQ(rig.screen().RowText(1), "you would enter \"04-13-93\"");
  EXPECT_EQ(rig.screen().RowText(2), " without the quotes.");
}

// Every PrintLine from row H-1 on scrolls rows 1..H-1; row H stays.
TEST(ConsoleTest, ScrollingKeepsToTheTextWindow) {
  for (const int height : {25, 50}) {
    ConsoleRig rig(80, height);
    EXPECT_EQ(rig.console.Height(), height);
    rig.console.ClearScreen();
    const std::string marker = "bottom row";
    // Written straight to the screen, as the console's own text does not get to the bottom row.
    rig.screen().WriteCells(height, 1, reinterpret_cast<const std::uint8_t*>(marker.data()),
                            marker.size(), 0x1F);
    rig.console.SetColour(3);
    for (int line = 1; line <= height + 5; ++line) rig.console.PrintLine("line " + std::to_string(line));
    EXPECT_EQ(rig.console.Position(), (CursorPosition{height - 1, 1}));
    EXPECT_EQ(rig.screen().RowText(height - 2), "line " + std::to_string(height + 5));
    EXPECT_EQ(rig.screen().RowText(1), "line 8");
    EXPECT_EQ(rig.screen().RowText(height - 1), "");
    EXPECT_EQ(rig.screen().At(height - 1, 1).attribute, 3) << "new rows blank in the current colour";
    EXPECT_EQ(rig.screen().RowText(height), marker);
    EXPECT_EQ(rig.screen().At(height, 1).attribute, 0x1F);
  }
}

TEST(ConsoleTest, ClearScreenBlanksInCurrentColourIncludingBottomRow) {
  ConsoleRig rig(40, 25);
  // The colour is set before the clearing, so the blanks must take attribute 14 and not the 7 of a
  // fresh console.
  rig.console.SetColour(14);
  rig.console.PrintText("old");
  rig.console.ClearScreen();
  EXPECT_EQ(rig.screen().RowText(1), "");
  EXPECT_EQ(rig.screen().At(1, 1).attribute, 14);
  EXPECT_EQ(rig.screen().At(25, 40).attribute, 14);
  EXPECT_EQ(rig.screen().At(24, 40).attribute, 14);
}

TEST(ConsoleTest, ControlCharactersActOnTheScreen) {
  struct Case {
    const char* name;
    CursorPosition start;
    std::string text;
    CursorPosition end;
  };
  // Tab stops are at columns 1, 9, 17 and so on, and a tab at a stop goes on to the next one. Line
  // feed and carriage return both lead to column 1 of the next row. The window is rows 1 to 24 of
  // 25, so moves that would leave it at the top or the bottom change nothing.
  const Case cases[] = {
      {"tab to the next stop", {3, 1}, "ab\t", {3, 9}},
      {"tab at a stop writes eight blanks", {3, 9}, "\t", {3, 17}},
      {"tab from column 16", {3, 16}, "\t", {3, 17}},
      {"line feed", {3, 5}, "\n", {4, 1}},
      {"carriage return", {3, 5}, "\r", {4, 1}},
      {"home", {7, 5}, "\x0B", {1, 1}},
      {"right", {3, 5}, "\x1C", {3, 6}},
      {"right at the last column", {3, 40}, "\x1C", {4, 1}},
      {"right at the end of the window", {24, 40}, "\x1C", {24, 40}},
      {"left", {3, 5}, "\x1D", {3, 4}},
      {"left at column 1", {3, 1}, "\x1D", {2, 40}},
      {"left at the top", {1, 1}, "\x1D", {1, 1}},
      {"up", {3, 5}, "\x1E", {2, 5}},
      {"up in row 1", {1, 5}, "\x1E", {1, 5}},
      {"down", {3, 5}, "\x1F", {4, 5}},
      {"down in the last row of the window", {24, 5}, "\x1F", {24, 5}},
  };
  for (const Case& c : cases) {
    ConsoleRig rig(40, 25);
    rig.console.ClearScreen();
    rig.console.SetPosition(c.start);
    rig.console.WriteText(c.text);
    EXPECT_EQ(rig.console.Position(), c.end) << c.name;
    EXPECT_EQ(rig.screen().Cursor(), c.end) << c.name << ": hardware cursor kept in step";
  }
}

TEST(ConsoleTest, OtherLowCodesShowTheirGlyphs) {
  ConsoleRig rig(80, 25);
  rig.console.ClearScreen();
  // Backspace and escape have no effect of their own here: they take up a cell like a letter,
  // which is why four codes end in column 5.
  rig.console.WriteText(std::string("\x01\x08\x1B\xFF", 4));
  EXPECT_EQ(rig.screen().At(1, 1).character, 0x01);
  EXPECT_EQ(rig.screen().At(1, 2).character, 0x08);
  EXPECT_EQ(rig.screen().At(1, 3).character, 0x1B);
  EXPECT_EQ(rig.screen().At(1, 4).character, 0xFF);
  EXPECT_EQ(rig.console.Position(), (CursorPosition{1, 5}));
}

TEST(ConsoleTest, FormFeedBlanksTheWindowOnly) {
  ConsoleRig rig(80, 25);
  rig.console.ClearScreen();
  rig.console.PrintLine("text");
  const std::string marker = "status";
  rig.screen().WriteCells(25, 1, reinterpret_cast<const std::uint8_t*>(marker.data()),
                          marker.size(), 7);
  // Unlike ClearScreen, a form feed leaves the bottom row as it is, though both put the position
  // at row 1, column 1.
  rig.console.WriteText("\x0C");
  EXPECT_EQ(rig.screen().RowText(1), "");
  EXPECT_EQ(rig.screen().RowText(25), marker);
  EXPECT_EQ(rig.console.Position(), (CursorPosition{1, 1}));
}

TEST(ConsoleTest, BellSoundsThroughStandardOutput) {
  ConsoleRig rig(80, 25);
  rig.console.Bell();
  // The bell code in a text must sound just like a call of Bell, without taking up a cell.
  rig.console.WriteText("\x07");
  EXPECT_EQ(rig.screen().beeps(), 2);
  EXPECT_EQ(rig.console.Position(), (CursorPosition{1, 1}));
}

TEST(ConsoleTest, RedirectedOutputIsPlainBytesWithCrLf) {
  ConsoleRig rig(80, 25, true, false);
  // Old contents make the clearing visible: ClearScreen works on the screen even while the text
  // goes elsewhere.
  rig.screen().Fill('X', 0x4E);
  rig.console.ClearScreen();
  rig.console.SetColour(15);
  rig.console.PrintLine("Lopshear");
  rig.console.PrintLine("");
  // A single line feed and a single carriage return both come out as the pair \r\n. The codes in
  // the next call pass through unchanged, with the tab not expanded and the NUL kept by the
  // explicit length.
  rig.console.PrintText("a\nb\rc");
  rig.console.PrintText(std::string("\x07\x09\x0C\x00", 4));
  rig.console.LineEnd();
  EXPECT_EQ(rig.out(), std::string("Lopshear\r\n\r\na\r\nb\r\nc\x07\x09\x0C\x00\r\n", 25));
  EXPECT_EQ(rig.screen().RowText(1), "") << "nothing reaches the screen, but it is cleared";
  EXPECT_EQ(rig.screen().At(1, 1).attribute, 7);
  EXPECT_EQ(rig.screen().beeps(), 0);
}

TEST(ConsoleTest, RedirectedOutputCountsItsColumnForTheFitRule) {
  ConsoleRig rig(40, 25, true, false);
  // The console has to count columns itself, as a file has no cursor: 30 and 10 reach the width of
  // 40 exactly, and the c then needs a line end first. The 300 characters later get no line ends
  // inside them, since wrapping at the edge is left to the screen.
  rig.console.PrintText(std::string(30, 'a'));
  rig.console.PrintText(std::string(10, 'b'));   // fits exactly
  rig.console.PrintText("c");                    // no room
  rig.console.PrintLine("");
  rig.console.PrintText(std::string(300, 'd'));  // column 1: no line end first
  EXPECT_EQ(rig.out(), std::string(30, 'a') + std::string(10, 'b') + "\r\nc\r\n" +
                           std::string(300, 'd'));
}

TEST(ConsoleTest, ReportAfterTextStartsOnTheNextLine) {
  ConsoleRig rig(80, 25);
  rig.console.ClearScreen();
  rig.console.PrintText("Processing");
  rig.RunToEnd([&] { rig.termination.FatalError(fatal::error::kDiskFull); });
  EXPECT_EQ(rig.screen().RowText(1), "Processing");
  // rfind with position 0 matches only at the start of the row. The address behind the text is
  // left open.
  EXPECT_EQ(rig.screen().RowText(2).rfind("Disk full in module LOPSHEAR at address ", 0), 0u);
}

TEST(ConsoleTest, ReportAfterAFullLineLeavesOneEmptyRow) {
  ConsoleRig rig(80, 25);
  rig.console.ClearScreen();
  // The position is already at column 1 of row 2, yet the report still begins with a line end.
  // That leaves row 2 empty and puts the report in row 3.
  rig.console.PrintLine("Caller Log Lopsheared.");
  rig.RunToEnd([&] { rig.termination.FatalError(fatal::error::kDiskFull); });
  EXPECT_EQ(rig.screen().RowText(2), "");
  EXPECT_EQ(rig.screen().RowText(3).rfind("Disk full", 0), 0u);
}

TEST(ConsoleTest, CursorHiddenWhileWritingAndRestoredAtTheEnd) {
  ConsoleRig rig(80, 25);
  // Starting the console in the rig has hidden the cursor before anything was printed.
  EXPECT_EQ(rig.screen().Shape(), CursorShape::kHidden);
  rig.console.ClearScreen();
  rig.console.PrintLine("done");
  EXPECT_EQ(rig.screen().Shape(), CursorShape::kHidden);
  // EndProgram leaves by an exception that RunToEnd catches; the Finish that follows is the step
  // that brings the cursor back.
  rig.RunToEnd([&] { rig.termination.EndProgram(); });
  EXPECT_EQ(rig.screen().Shape(), CursorShape::kUnderline);
  EXPECT_EQ(rig.screen().Cursor(), (CursorPosition{2, 1}));
  EXPECT_EQ(rig.screen().RowText(1), "done") << "the screen keeps its text";
}

TEST(ConsoleTest, RestoringPutsBackAChangedMode) {
  ConsoleRig rig(80, 25);
  rig.console.PrintLine("text");
  // The mode is changed behind the console's back, so the end of the run must put back the earlier
  // mode and not just the cursor.
  rig.screen().SetMode(platform::ScreenMode{1, 40, 25});
  rig.RunToEnd([&] { rig.termination.EndProgram(); });
  EXPECT_EQ(rig.screen().Mode(), (platform::ScreenMode{3, 80, 25}));
}

TEST(ConsoleTest, ChildSeesTheCursorAndHandsItBack) {
  ConsoleRig rig(80, 25);
  rig.console.ClearScreen();
  rig.console.PrintText("Backing up X...");
  // The 15 characters printed so far leave the position at column 16. BeforeChild has to show the
  // cursor there, so that the child's output follows on from the text.
  rig.console.BeforeChild();
  EXPECT_EQ(rig.screen().Cursor(), (CursorPosition{1, 16}));
  EXPECT_EQ(rig.screen().Shape(), CursorShape::kUnderline);
  rig.screen().SetCursor({6, 12});  // where the child left it
  // The console takes over the child's cursor instead of its own old position; otherwise later
  // text would overwrite what the child wrote.
  rig.console.AfterChild();
  EXPECT_EQ(rig.console.Position(), (CursorPosition{6, 12}));
  EXPECT_EQ(rig.screen().Shape(), CursorShape::kHidden);
}

TEST(ConsoleTest, ChildLeavingTheCursorOnTheBottomRowGivesALineEnd) {
  ConsoleRig rig(80, 25);
  rig.console.ClearScreen();
  rig.console.PrintLine("first");
  rig.console.BeforeChild();
  rig.screen().SetCursor({25, 7});
  // Row 25 is outside the text window, so the position can't be taken over as it is. The window
  // scrolls by one row, which pushes "first" out at the top, and output goes on at row 24, column
  // 1.
  rig.console.AfterChild();
  EXPECT_EQ(rig.console.Position(), (CursorPosition{24, 1}));
  EXPECT_EQ(rig.screen().RowText(1), "") << "the text window scrolled";
  // This line is written in row 24 and its line end scrolls the window again, so it is found in
  // row 23.
  rig.console.PrintLine("after");
  EXPECT_EQ(rig.screen().RowText(23), "after");
}

}  // namespace
}  // namespace lopshear::driver
