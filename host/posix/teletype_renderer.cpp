#include "host/posix/teletype_renderer.h"

#include <string>

#include "host/posix/posix_terminal.h"
#include "platform/cp437.h"

namespace lopshear::posix {

// A teletype has no modes to reset when it is handed back, nor to take again.
TeletypeRenderer::TeletypeRenderer(PosixTerminal& terminal, const ScreenState& screen,
                                   const ScreenStyle& style)
    : terminal_(terminal), screen_(screen), style_(style) {
  terminal_.SetLeaveSequence("");
  terminal_.SetReturnSequence("");
}

void TeletypeRenderer::Cleared() {
  const int height = screen_.cells.Height();
  Scrolled(1, height, height);
}

void TeletypeRenderer::CursorMoved() { HeadToVisibleCursor(); }

void TeletypeRenderer::ShapeSet(bool) { HeadToVisibleCursor(); }

void TeletypeRenderer::Scrolled(int top, int bottom, int lines) {
  if (lines == bottom - top + 1) {
    // A cleared window is fresh paper: its first row is the next line.
    if (head_column_ > 1) terminal_.Gather("\r\n");
    head_row_ = top;
    head_column_ = 1;
  } else if (head_row_ >= top && head_row_ <= bottom) {
    head_row_ -= lines;  // the paper's line moves up with its row
  }
  HeadToVisibleCursor();
}

void TeletypeRenderer::CellsWritten(int row, int first, int last) {
  // Blanks on a row the paper has not reached yet need not be printed.
  bool blank = true;
  for (int column = first; column <= last; ++column)
    blank = blank && screen_.cells.At(row, column).character == ' ';
  if (!(blank && row > head_row_) && HeadTo(row, first)) PrintCells(row, first, last);
  HeadToVisibleCursor();
}

bool TeletypeRenderer::AskCursor(platform::CursorPosition&) { return false; }

// Moves the print head to a cell; false when that lies above the paper's
// line, where a teletype cannot go back to.
bool TeletypeRenderer::HeadTo(int row, int column) {
  if (row < head_row_) return false;
  if (row > head_row_) HeadDownTo(row);
  if (column < head_column_) {
    terminal_.Gather("\r");
    head_column_ = 1;
  }
  if (column > head_column_) PrintCells(row, head_column_, column - 1);
  return true;
}

// Line ends down to the row; the rows passed on the way are printed as
// they stand, without their trailing blanks.
void TeletypeRenderer::HeadDownTo(int row) {
  while (head_row_ < row) {
    terminal_.Gather("\r\n");
    ++head_row_;
    head_column_ = 1;
    if (head_row_ == row || head_row_ < 1 || head_row_ > screen_.cells.Height()) continue;
    const int last = screen_.cells.LastNonBlank(head_row_);
    if (last > 0) PrintCells(head_row_, 1, last);
  }
}

void TeletypeRenderer::PrintCells(int row, int from, int to) {
  std::string glyphs;
  for (int column = from; column <= to; ++column) {
    const bool on_screen = screen_.cells.Contains(row, column);
    platform::cp437::AppendGlyph(
        glyphs, on_screen ? screen_.cells.At(row, column).character : std::uint8_t{' '}, style_.utf8);
  }
  terminal_.Gather(glyphs);
  head_column_ = to + 1;
}

// A teletype's cursor is its print head: it goes where the screen's cursor
// is only while that is shown (the date prompt, the end of the run).
void TeletypeRenderer::HeadToVisibleCursor() {
  if (screen_.shape != platform::CursorShape::kHidden)
    HeadTo(screen_.cursor.row, screen_.cursor.column);
}

}  // namespace lopshear::posix
