// The PC text screen on the terminal: a cell buffer of W x H (so that the
// screen's state is known, also with no terminal at all, where the buffer
// is a screen nobody sees) drawn with ANSI sequences. PC colours become SGR
// colours, rows 1 to H - 1 are the terminal's scrolling region so that the
// bottom row never moves with the text window, the cursor is shown, hidden
// and shaped, and bytes show as their PC glyphs.
//
// A terminal that cannot address the cursor (TERM dumb or unset) is used as
// a teletype: the screen's rows go out as plain text, one after the other,
// as on redirected output, with carriage returns and line feeds only; what
// would need the cursor to go back up is kept in the buffer and not shown.
// NO_COLOR drops the colours and keeps everything else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace lopshear::platform {

class Terminal;

// How the terminal is spoken to.
struct ScreenStyle {
  bool utf8 = true;            // glyphs in UTF-8 (else plain bytes)
  bool linux_console = false;  // cursor shapes by the Linux console's own sequence
  bool colour = true;          // SGR colours (else the terminal's own, blink kept)
  bool teletype = false;       // no cursor addressing: plain text line by line
};

// The style for the environment: UTF-8 by the locale, the Linux console by
// TERM=linux, a teletype when TERM is dumb, empty or unset, no colours when
// NO_COLOR is set and not empty.
ScreenStyle StyleFromEnvironment();
// The same from the given values (null for unset).
ScreenStyle StyleFor(const char* term, const char* no_color, bool utf8);

// The SGR sequence for a PC attribute byte (bits 0-3 foreground, 4-6
// background, 7 blink).
std::string SgrOfAttribute(std::uint8_t attribute);

class HostScreen : public Screen {
 public:
  // Size from the terminal (80 x 25 when it does not tell or is absent).
  explicit HostScreen(Terminal& terminal);
  HostScreen(Terminal& terminal, const ScreenStyle& style);
  ~HostScreen() override;
  HostScreen(const HostScreen&) = delete;
  HostScreen& operator=(const HostScreen&) = delete;

  ScreenMode Mode() override { return mode_; }
  // The terminal's size cannot be changed: only the mode number is taken;
  // the screen is cleared.
  void SetMode(const ScreenMode& mode) override;
  CursorPosition Cursor() override { return cursor_; }
  void SetCursor(CursorPosition position) override;
  CursorShape Shape() override { return shape_; }
  void SetShape(CursorShape shape) override;
  void ScrollUp(int top, int bottom, int lines, std::uint8_t attribute) override;
  void WriteCells(int row, int column, const std::uint8_t* characters, std::size_t count,
                  std::uint8_t attribute) override;
  std::uint8_t AttributeAt(int row, int column) override;
  void Beep() override;

  std::uint8_t CharacterAt(int row, int column) const;
  // Takes the cursor position from the terminal (after a child program has
  // written to it, once the terminal is resumed) and draws the screen's
  // modes again. False when the
  // terminal did not answer; the position stays as it was.
  bool TakeOverTerminalCursor();
  // After the process was stopped and has continued: the scrolling region,
  // the cursor's visibility, shape and place, and the colours are drawn
  // again; the screen's text only when the terminal's cursor is not where
  // the screen left it (someone else wrote meanwhile). Run by the
  // terminal's continue action.
  void AfterContinue();

 private:
  struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 7;
  };

  Cell& At(int row, int column);
  void Flush();
  void MoveTo(int row, int column);
  void UseAttribute(std::uint8_t attribute);
  void UseRegion(int top, int bottom);
  void PaintRows(int top, int bottom);
  void PlaceCursor();
  void RedrawModes();
  std::string ShapeSequence(CursorShape shape) const;
  void UpdateLeaveSequence();
  void UpdateReturnSequence();
  // Teletype output: the paper's line is a screen row (it moves up with
  // the text window); it goes down by line ends and back along its row by
  // a carriage return and the row's text again.
  bool HeadTo(int row, int column);
  void HeadDownTo(int row);
  void PrintCells(int row, int from, int to);
  void HeadToVisibleCursor();

  Terminal& terminal_;
  ScreenStyle style_;
  ScreenMode mode_;
  std::vector<Cell> cells_;
  CursorPosition cursor_;
  CursorShape shape_ = CursorShape::kUnderline;
  bool shape_changed_ = false;

  // What the terminal shows now, as far as known.
  std::string out_;
  int drawn_attribute_ = -1;  // -1: not known
  int drawn_row_ = 0;         // 0: not known
  int drawn_column_ = 0;
  int region_top_ = 0;        // 0: not set
  int region_bottom_ = 0;

  // Teletype output: where the print head is, as a screen row (below 1 once
  // scrolled away) and column (W + 1 behind the last one).
  int head_row_ = 1;
  int head_column_ = 1;
};

}  // namespace lopshear::platform
