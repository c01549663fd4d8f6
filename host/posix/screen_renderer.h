// What draws the screen on the terminal. The screen changes its cells and
// cursor first, then tells its renderer, which gathers the bytes that show
// the change on the terminal; the screen decides when they go out.
#pragma once

#include "host/posix/screen_cells.h"
#include "platform/machine.h"

namespace lopshear::posix {

// The screen as its renderer reads it.
struct ScreenState {
  ScreenState(int width, int height) : cells(width, height) {}

  ScreenCells cells;
  platform::CursorPosition cursor;
  platform::CursorShape shape = platform::CursorShape::kUnderline;
};

class ScreenRenderer {
 public:
  virtual ~ScreenRenderer() = default;

  // Every cell blank, the cursor at the top left.
  virtual void Cleared() = 0;
  virtual void CursorMoved() = 0;
  // The cursor's shape was set (changed: to another one than before).
  virtual void ShapeSet(bool changed) = 0;
  // Rows top..bottom moved up by lines (their count: the window blanked).
  virtual void Scrolled(int top, int bottom, int lines) = 0;
  // Cells first..last of a row were written, in one attribute.
  virtual void CellsWritten(int row, int first, int last) = 0;
  // After a child program: where the terminal's cursor is, when it tells;
  // what the child may have changed is then no longer taken as drawn.
  virtual bool AskCursor(platform::CursorPosition& reported) = 0;
  // After a child program: the screen's modes drawn again.
  virtual void RedrawModes() = 0;
  // After a stop and continue: what the hand-back changed drawn again.
  virtual void AfterContinue() = 0;
};

}  // namespace lopshear::posix
