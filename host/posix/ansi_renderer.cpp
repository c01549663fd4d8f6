#include "host/posix/ansi_renderer.h"

#include "host/posix/posix_terminal.h"
#include "platform/cp437.h"

namespace lopshear::posix {
namespace {

using platform::CursorShape;

constexpr int kCursorReportWait = 250;  // ms
constexpr std::uint8_t kBlink = 0x80;

}  // namespace

AnsiRenderer::AnsiRenderer(PosixTerminal& terminal, const ScreenState& screen,
                           const ScreenStyle& style)
    : terminal_(terminal), screen_(screen), style_(style) {
  UpdateLeaveSequence();
  UpdateReturnSequence();
}

void AnsiRenderer::Cleared() {
  UseTextWindow();
  PaintRows(1, screen_.cells.Height());
  PlaceCursor();
}

// A move of the hidden cursor may wait for the next drawing; should the run
// end by a signal meanwhile, the terminal is handed back at the cursor all
// the same.
void AnsiRenderer::CursorMoved() {
  MoveTo(screen_.cursor.row, screen_.cursor.column);
  if (screen_.shape == CursorShape::kHidden)
    terminal_.NoteCursorMove(screen_.cursor.row, screen_.cursor.column);
}

void AnsiRenderer::ShapeSet(bool changed) {
  if (changed) UpdateReturnSequence();
  PlaceCursor();
  terminal_.Gather(ShapeSequence(screen_.shape));
  if (screen_.shape != CursorShape::kHidden && !shape_changed_) {
    shape_changed_ = true;
    UpdateLeaveSequence();
  }
}

void AnsiRenderer::Scrolled(int top, int bottom, int lines) {
  if (lines < bottom - top + 1) {
    // The terminal moves the rows; the new ones are painted, so that their
    // colour does not depend on how the terminal erases.
    UseRegion(top, bottom);
    MoveTo(bottom, 1);
    terminal_.Gather(std::string(static_cast<std::size_t>(lines), '\n'));
  }
  PaintRows(bottom - lines + 1, bottom);
  UseTextWindow();
  PlaceCursor();
}

void AnsiRenderer::CellsWritten(int row, int first, int last) {
  UseTextWindow();
  MoveTo(row, first);
  UseAttribute(screen_.cells.At(row, first).attribute);
  std::string glyphs;
  for (int column = first; column <= last; ++column)
    platform::cp437::AppendGlyph(glyphs, screen_.cells.At(row, column).character, style_.utf8);
  terminal_.Gather(glyphs);
  drawn_column_ += last - first + 1;
  if (drawn_column_ > screen_.cells.Width()) drawn_row_ = 0;  // a pending wrap: not known exactly
  PlaceCursor();
}

bool AnsiRenderer::AskCursor(platform::CursorPosition& reported) {
  ForgetDrawnState();
  return terminal_.Present() && terminal_.QueryCursor(reported.row, reported.column, kCursorReportWait);
}

void AnsiRenderer::RedrawModes() {
  UseTextWindow();
  terminal_.Gather(ShapeSequence(screen_.shape));
  MoveTo(screen_.cursor.row, screen_.cursor.column);
}

// The leave sequence kept the cursor where it was; if it is still there,
// nobody wrote meanwhile and the text on the screen is the screen's.
void AnsiRenderer::AfterContinue() {
  if (!terminal_.Present()) return;
  const int left_row = drawn_row_;
  const int left_column = drawn_column_;
  ForgetDrawnState();
  int row = 0;
  int column = 0;
  const bool untouched = left_row != 0 && terminal_.QueryCursor(row, column, kCursorReportWait) &&
                         row == left_row && column == left_column;
  UseTextWindow();
  if (!untouched) PaintRows(1, screen_.cells.Height());
  terminal_.Gather(ShapeSequence(screen_.shape));
  MoveTo(screen_.cursor.row, screen_.cursor.column);
}

void AnsiRenderer::ForgetDrawnState() {
  drawn_attribute_ = -1;
  drawn_row_ = 0;
  region_top_ = 0;
  region_bottom_ = 0;
}

void AnsiRenderer::MoveTo(int row, int column) {
  if (drawn_row_ == row && drawn_column_ == column) return;
  terminal_.Gather("\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H');
  drawn_row_ = row;
  drawn_column_ = column;
}

// Without colours only the blink stays of an attribute.
void AnsiRenderer::UseAttribute(std::uint8_t attribute) {
  const int shown = style_.colour ? attribute : (attribute & kBlink);
  if (drawn_attribute_ == shown) return;
  if (style_.colour) {
    terminal_.Gather(SgrOfAttribute(attribute));
  } else {
    terminal_.Gather((attribute & kBlink) != 0 ? "\x1b[0;5m" : "\x1b[0m");
  }
  drawn_attribute_ = shown;
}

void AnsiRenderer::UseRegion(int top, int bottom) {
  if (region_top_ == top && region_bottom_ == bottom) return;
  terminal_.Gather("\x1b[" + std::to_string(top) + ';' + std::to_string(bottom) + 'r');
  region_top_ = top;
  region_bottom_ = bottom;
  drawn_row_ = 0;  // setting the region homes the cursor
}

void AnsiRenderer::UseTextWindow() { UseRegion(1, screen_.cells.Height() - 1); }

void AnsiRenderer::PaintRows(int top, int bottom) {
  std::string glyphs;
  for (int row = top; row <= bottom; ++row) {
    MoveTo(row, 1);
    for (int column = 1; column <= screen_.cells.Width(); ++column) {
      const Cell& cell = screen_.cells.At(row, column);
      UseAttribute(cell.attribute);
      glyphs.clear();
      platform::cp437::AppendGlyph(glyphs, cell.character, style_.utf8);
      terminal_.Gather(glyphs);
    }
    drawn_row_ = 0;  // a pending wrap after the last column
  }
}

// The terminal's cursor goes back to the screen's cursor after drawing only
// while it is visible; a hidden one is placed when it is moved or shown.
void AnsiRenderer::PlaceCursor() {
  if (screen_.shape != CursorShape::kHidden) MoveTo(screen_.cursor.row, screen_.cursor.column);
}

std::string AnsiRenderer::ShapeSequence(CursorShape shape) const {
  if (shape == CursorShape::kHidden) return "\x1b[?25l";
  std::string sequence = "\x1b[?25h";
  if (style_.linux_console) {
    switch (shape) {
      case CursorShape::kUnderline: return sequence + "\x1b[?2c";
      case CursorShape::kHalfBlock: return sequence + "\x1b[?4c";
      default: return sequence + "\x1b[?8c";
    }
  }
  // DECSCUSR: 3 blinking underline, 1 blinking block (there is no half block).
  return sequence + (shape == CursorShape::kUnderline ? "\x1b[3 q" : "\x1b[1 q");
}

// Handing the terminal back: the region of the whole screen (the cursor
// saved around it, as setting it homes the cursor), the terminal's own
// colours, the cursor shown in the terminal's own shape.
void AnsiRenderer::UpdateLeaveSequence() {
  std::string leave = "\x1b" "7" "\x1b[r" "\x1b" "8" "\x1b[0m" "\x1b[?25h";
  if (shape_changed_) leave += style_.linux_console ? "\x1b[?0c" : "\x1b[0 q";
  terminal_.SetLeaveSequence(leave);
}

// Taking the terminal back after a stop, before anything else: the text
// window as the scrolling region (the cursor saved around it) and the
// cursor hidden or shown as it was.
void AnsiRenderer::UpdateReturnSequence() {
  terminal_.SetReturnSequence("\x1b" "7" "\x1b[1;" + std::to_string(screen_.cells.Height() - 1) +
                              "r" "\x1b" "8" + ShapeSequence(screen_.shape));
}

}  // namespace lopshear::posix
