// The screen on a terminal that cannot address the cursor (TERM dumb or
// unset): its rows go out as plain text, one after the other, as on
// redirected output, with carriage returns and line feeds only. The paper's
// line is a screen row (it moves up with the text window); the print head
// goes down by line ends and back along its row by a carriage return and
// the row's text again. What would need the head to go back up stays in the
// cells and is not shown.
#pragma once

#include "host/posix/screen_renderer.h"
#include "host/posix/screen_style.h"

namespace lopshear::posix {

class PosixTerminal;

class TeletypeRenderer : public ScreenRenderer {
 public:
  TeletypeRenderer(PosixTerminal& terminal, const ScreenState& screen, const ScreenStyle& style);

  void Cleared() override;
  void CursorMoved() override;
  void ShapeSet(bool changed) override;
  void Scrolled(int top, int bottom, int lines) override;
  void CellsWritten(int row, int first, int last) override;
  // A teletype cannot tell where its head is: the screen keeps its own.
  bool AskCursor(platform::CursorPosition& reported) override;
  void RedrawModes() override {}
  void AfterContinue() override {}

 private:
  bool HeadTo(int row, int column);
  void HeadDownTo(int row);
  void PrintCells(int row, int from, int to);
  void HeadToVisibleCursor();

  PosixTerminal& terminal_;
  const ScreenState& screen_;
  ScreenStyle style_;
  // Where the print head is, as a screen row (below 1 once scrolled away)
  // and column (W + 1 behind the last one).
  int head_row_ = 1;
  int head_column_ = 1;
};

}  // namespace lopshear::posix
