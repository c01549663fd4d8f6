#include "platform/host_screen.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/cp437.h"
#include "platform/terminal.h"

namespace lopshear::platform {
namespace {

// The PC's colour order (black blue green cyan red magenta brown grey) in
// ANSI's (black red green yellow blue magenta cyan white).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kLargestSide = 1000;
constexpr int kCursorReportWait = 250;  // ms

int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

}  // namespace

ScreenStyle StyleFromEnvironment() {
  ScreenStyle style;
  style.utf8 = cp437::LocaleIsUtf8();
  const char* term = std::getenv("TERM");
  style.linux_console = term != nullptr && std::string_view(term).starts_with("linux");
  return style;
}

std::string SgrOfAttribute(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  sgr += std::to_string(((foreground & 8) != 0 ? 90 : 30) + kAnsiOfPc[foreground & 7]);
  sgr += ';';
  sgr += std::to_string(40 + kAnsiOfPc[background]);
  if ((attribute & 0x80) != 0) sgr += ";5";
  sgr += 'm';
  return sgr;
}

HostScreen::HostScreen(Terminal& terminal) : HostScreen(terminal, StyleFromEnvironment()) {}

HostScreen::HostScreen(Terminal& terminal, const ScreenStyle& style)
    : terminal_(terminal), style_(style) {
  const TerminalSize size = terminal_.Size();
  mode_.width = Clamp(size.columns, 1, kLargestSide);
  mode_.height = Clamp(size.rows, 2, kLargestSide);
  cells_.assign(static_cast<std::size_t>(mode_.width * mode_.height), Cell{});
  UpdateLeaveSequence();
}

void HostScreen::SetMode(const ScreenMode& mode) {
  mode_.mode = mode.mode;
  std::fill(cells_.begin(), cells_.end(), Cell{});
  cursor_ = {1, 1};
  UseRegion(1, mode_.height - 1);
  PaintRows(1, mode_.height);
  PlaceCursor();
  Flush();
}

void HostScreen::SetCursor(CursorPosition position) {
  cursor_.row = Clamp(position.row, 1, mode_.height);
  cursor_.column = Clamp(position.column, 1, mode_.width);
  MoveTo(cursor_.row, cursor_.column);
  Flush();
}

void HostScreen::SetShape(CursorShape shape) {
  shape_ = shape;
  PlaceCursor();
  out_ += ShapeSequence(shape);
  if (shape != CursorShape::kHidden && !shape_changed_) {
    shape_changed_ = true;
    UpdateLeaveSequence();
  }
  Flush();
}

void HostScreen::ScrollUp(int top, int bottom, int lines, std::uint8_t attribute) {
  top = std::max(top, 1);
  bottom = std::min(bottom, mode_.height);
  if (top > bottom) return;
  const int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  for (int row = top; row <= bottom; ++row) {
    for (int column = 1; column <= mode_.width; ++column) {
      const int source = row + lines;
      At(row, column) = source <= bottom ? At(source, column) : Cell{' ', attribute};
    }
  }
  if (lines < height) {
    // The terminal moves the rows; the new ones are painted, so that their
    // colour does not depend on how the terminal erases.
    UseRegion(top, bottom);
    MoveTo(bottom, 1);
    out_.append(static_cast<std::size_t>(lines), '\n');
  }
  PaintRows(bottom - lines + 1, bottom);
  UseRegion(1, mode_.height - 1);
  PlaceCursor();
  Flush();
}

void HostScreen::WriteCells(int row, int column, const std::uint8_t* characters, std::size_t count,
                            std::uint8_t attribute) {
  if (row < 1 || row > mode_.height || column < 1 || column > mode_.width) return;
  const std::size_t room = static_cast<std::size_t>(mode_.width - column + 1);
  count = std::min(count, room);
  if (count == 0) return;
  UseRegion(1, mode_.height - 1);
  MoveTo(row, column);
  UseAttribute(attribute);
  for (std::size_t i = 0; i < count; ++i) {
    At(row, column + static_cast<int>(i)) = Cell{characters[i], attribute};
    cp437::AppendGlyph(out_, characters[i], style_.utf8);
  }
  drawn_column_ += static_cast<int>(count);
  if (drawn_column_ > mode_.width) drawn_row_ = 0;  // a pending wrap: not known exactly
  PlaceCursor();
  Flush();
}

std::uint8_t HostScreen::AttributeAt(int row, int column) {
  if (row < 1 || row > mode_.height || column < 1 || column > mode_.width) return 7;
  return At(row, column).attribute;
}

std::uint8_t HostScreen::CharacterAt(int row, int column) const {
  if (row < 1 || row > mode_.height || column < 1 || column > mode_.width) return ' ';
  return cells_[static_cast<std::size_t>((row - 1) * mode_.width + column - 1)].character;
}

void HostScreen::Beep() {
  out_ += '\a';
  Flush();
}

bool HostScreen::TakeOverTerminalCursor() {
  // A child program may have changed anything on the terminal.
  drawn_attribute_ = -1;
  drawn_row_ = 0;
  region_top_ = 0;
  region_bottom_ = 0;
  int row = 0;
  int column = 0;
  const bool answered =
      terminal_.Present() && terminal_.QueryCursor(row, column, kCursorReportWait);
  if (answered) {
    cursor_.row = Clamp(row, 1, mode_.height);
    cursor_.column = Clamp(column, 1, mode_.width);
  }
  RedrawModes();
  return answered;
}

HostScreen::Cell& HostScreen::At(int row, int column) {
  return cells_[static_cast<std::size_t>((row - 1) * mode_.width + column - 1)];
}

void HostScreen::Flush() {
  if (terminal_.Present() && !out_.empty()) terminal_.Write(out_);
  out_.clear();
}

void HostScreen::MoveTo(int row, int column) {
  if (drawn_row_ == row && drawn_column_ == column) return;
  out_ += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
  drawn_row_ = row;
  drawn_column_ = column;
}

void HostScreen::UseAttribute(std::uint8_t attribute) {
  if (drawn_attribute_ == attribute) return;
  out_ += SgrOfAttribute(attribute);
  drawn_attribute_ = attribute;
}

void HostScreen::UseRegion(int top, int bottom) {
  if (region_top_ == top && region_bottom_ == bottom) return;
  out_ += "\x1b[" + std::to_string(top) + ';' + std::to_string(bottom) + 'r';
  region_top_ = top;
  region_bottom_ = bottom;
  drawn_row_ = 0;  // setting the region homes the cursor
}

void HostScreen::PaintRows(int top, int bottom) {
  for (int row = top; row <= bottom; ++row) {
    MoveTo(row, 1);
    for (int column = 1; column <= mode_.width; ++column) {
      const Cell& cell = At(row, column);
      UseAttribute(cell.attribute);
      cp437::AppendGlyph(out_, cell.character, style_.utf8);
    }
    drawn_row_ = 0;  // a pending wrap after the last column
  }
}

// The terminal's cursor goes back to the screen's cursor after drawing only
// while it is visible; a hidden one is placed when it is moved or shown.
void HostScreen::PlaceCursor() {
  if (shape_ != CursorShape::kHidden) MoveTo(cursor_.row, cursor_.column);
}

void HostScreen::RedrawModes() {
  UseRegion(1, mode_.height - 1);
  out_ += ShapeSequence(shape_);
  MoveTo(cursor_.row, cursor_.column);
  Flush();
}

std::string HostScreen::ShapeSequence(CursorShape shape) const {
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
void HostScreen::UpdateLeaveSequence() {
  std::string leave = "\x1b" "7" "\x1b[r" "\x1b" "8" "\x1b[0m" "\x1b[?25h";
  if (shape_changed_) leave += style_.linux_console ? "\x1b[?0c" : "\x1b[0 q";
  terminal_.SetLeaveSequence(leave);
}

}  // namespace lopshear::platform
