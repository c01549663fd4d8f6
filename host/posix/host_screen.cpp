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
constexpr std::uint8_t kBlink = 0x80;

int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

bool Set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

ScreenStyle StyleFor(const char* term, const char* no_color, bool utf8) {
  ScreenStyle style;
  style.utf8 = utf8;
  const std::string_view name = term != nullptr ? term : "";
  style.linux_console = name.starts_with("linux");
  // A terminal that cannot address the cursor: terminfo's dumb, or no name.
  style.teletype = name.empty() || name == "dumb";
  style.colour = !Set(no_color);
  return style;
}

ScreenStyle StyleFromEnvironment() {
  return StyleFor(std::getenv("TERM"), std::getenv("NO_COLOR"), cp437::LocaleIsUtf8());
}

std::string SgrOfAttribute(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  sgr += std::to_string(((foreground & 8) != 0 ? 90 : 30) + kAnsiOfPc[foreground & 7]);
  sgr += ';';
  sgr += std::to_string(40 + kAnsiOfPc[background]);
  if ((attribute & kBlink) != 0) sgr += ";5";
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
  UpdateReturnSequence();
  terminal_.SetContinueAction([this] { AfterContinue(); });
}

HostScreen::~HostScreen() { terminal_.SetContinueAction({}); }

void HostScreen::SetMode(const ScreenMode& mode) {
  terminal_.CheckContinued();
  mode_.mode = mode.mode;
  std::fill(cells_.begin(), cells_.end(), Cell{});
  cursor_ = {1, 1};
  if (style_.teletype) {
    ScrollUp(1, mode_.height, 0, 7);
    return;
  }
  UseRegion(1, mode_.height - 1);
  PaintRows(1, mode_.height);
  PlaceCursor();
  Flush();
}

void HostScreen::SetCursor(CursorPosition position) {
  terminal_.CheckContinued();
  cursor_.row = Clamp(position.row, 1, mode_.height);
  cursor_.column = Clamp(position.column, 1, mode_.width);
  if (style_.teletype) {
    HeadToVisibleCursor();
  } else {
    MoveTo(cursor_.row, cursor_.column);
  }
  Flush();
}

void HostScreen::SetShape(CursorShape shape) {
  terminal_.CheckContinued();
  const bool changed = shape != shape_;
  shape_ = shape;
  if (changed) UpdateReturnSequence();
  if (style_.teletype) {
    HeadToVisibleCursor();
    Flush();
    return;
  }
  PlaceCursor();
  out_ += ShapeSequence(shape);
  if (shape != CursorShape::kHidden && !shape_changed_) {
    shape_changed_ = true;
    UpdateLeaveSequence();
  }
  Flush();
}

void HostScreen::ScrollUp(int top, int bottom, int lines, std::uint8_t attribute) {
  terminal_.CheckContinued();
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
  if (style_.teletype) {
    if (lines == height) {
      // A cleared window is fresh paper: its first row is the next line.
      if (head_column_ > 1) out_ += "\r\n";
      head_row_ = top;
      head_column_ = 1;
    } else if (head_row_ >= top && head_row_ <= bottom) {
      head_row_ -= lines;  // the paper's line moves up with its row
    }
    HeadToVisibleCursor();
    Flush();
    return;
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
  terminal_.CheckContinued();
  if (row < 1 || row > mode_.height || column < 1 || column > mode_.width) return;
  const std::size_t room = static_cast<std::size_t>(mode_.width - column + 1);
  count = std::min(count, room);
  if (count == 0) return;
  for (std::size_t i = 0; i < count; ++i)
    At(row, column + static_cast<int>(i)) = Cell{characters[i], attribute};
  const int last = column + static_cast<int>(count) - 1;
  if (style_.teletype) {
    // Blanks on a row the paper has not reached yet need not be printed.
    const bool blank = std::all_of(characters, characters + count,
                                   [](std::uint8_t character) { return character == ' '; });
    if (!(blank && row > head_row_) && HeadTo(row, column)) PrintCells(row, column, last);
    HeadToVisibleCursor();
    Flush();
    return;
  }
  UseRegion(1, mode_.height - 1);
  MoveTo(row, column);
  UseAttribute(attribute);
  for (int at = column; at <= last; ++at) cp437::AppendGlyph(out_, At(row, at).character, style_.utf8);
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
  terminal_.CheckContinued();
  out_ += '\a';
  Flush();
}

bool HostScreen::TakeOverTerminalCursor() {
  terminal_.CheckContinued();
  // A teletype cannot tell where its head is: the screen keeps its own.
  if (style_.teletype) return false;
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

void HostScreen::AfterContinue() {
  if (style_.teletype || !terminal_.Present()) return;
  // The leave sequence kept the cursor where it was; if it is still there,
  // nobody wrote meanwhile and the text on the screen is the screen's.
  const int left_row = drawn_row_;
  const int left_column = drawn_column_;
  drawn_attribute_ = -1;
  drawn_row_ = 0;
  region_top_ = 0;
  region_bottom_ = 0;
  int row = 0;
  int column = 0;
  const bool untouched = left_row != 0 && terminal_.QueryCursor(row, column, kCursorReportWait) &&
                         row == left_row && column == left_column;
  UseRegion(1, mode_.height - 1);
  if (!untouched) PaintRows(1, mode_.height);
  out_ += ShapeSequence(shape_);
  MoveTo(cursor_.row, cursor_.column);
  Flush();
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

// Without colours only the blink stays of an attribute.
void HostScreen::UseAttribute(std::uint8_t attribute) {
  const int shown = style_.colour ? attribute : (attribute & kBlink);
  if (drawn_attribute_ == shown) return;
  if (style_.colour) {
    out_ += SgrOfAttribute(attribute);
  } else {
    out_ += (attribute & kBlink) != 0 ? "\x1b[0;5m" : "\x1b[0m";
  }
  drawn_attribute_ = shown;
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
// colours, the cursor shown in the terminal's own shape. A teletype gets
// nothing: it has none of these.
void HostScreen::UpdateLeaveSequence() {
  if (style_.teletype) {
    terminal_.SetLeaveSequence("");
    return;
  }
  std::string leave = "\x1b" "7" "\x1b[r" "\x1b" "8" "\x1b[0m" "\x1b[?25h";
  if (shape_changed_) leave += style_.linux_console ? "\x1b[?0c" : "\x1b[0 q";
  terminal_.SetLeaveSequence(leave);
}

// Taking the terminal back after a stop, before anything else: the text
// window as the scrolling region (the cursor saved around it) and the
// cursor hidden or shown as it was.
void HostScreen::UpdateReturnSequence() {
  if (style_.teletype) {
    terminal_.SetReturnSequence("");
    return;
  }
  terminal_.SetReturnSequence("\x1b" "7" "\x1b[1;" + std::to_string(mode_.height - 1) + "r" "\x1b" "8" +
                              ShapeSequence(shape_));
}

// Moves the print head to a cell; false when that lies above the paper's
// line, where a teletype cannot go back to.
bool HostScreen::HeadTo(int row, int column) {
  if (row < head_row_) return false;
  if (row > head_row_) HeadDownTo(row);
  if (column < head_column_) {
    out_ += '\r';
    head_column_ = 1;
  }
  if (column > head_column_) PrintCells(row, head_column_, column - 1);
  return true;
}

// Line ends down to the row; the rows passed on the way are printed as
// they stand, without their trailing blanks.
void HostScreen::HeadDownTo(int row) {
  while (head_row_ < row) {
    out_ += "\r\n";
    ++head_row_;
    head_column_ = 1;
    if (head_row_ == row || head_row_ < 1 || head_row_ > mode_.height) continue;
    int last = mode_.width;
    while (last > 0 && At(head_row_, last).character == ' ') --last;
    if (last > 0) PrintCells(head_row_, 1, last);
  }
}

void HostScreen::PrintCells(int row, int from, int to) {
  for (int column = from; column <= to; ++column) {
    const bool on_screen = row >= 1 && row <= mode_.height && column >= 1 && column <= mode_.width;
    cp437::AppendGlyph(out_, on_screen ? At(row, column).character : std::uint8_t{' '}, style_.utf8);
  }
  head_column_ = to + 1;
}

// A teletype's cursor is its print head: it goes where the screen's cursor
// is only while that is shown (the date prompt, the end of the run).
void HostScreen::HeadToVisibleCursor() {
  if (shape_ != CursorShape::kHidden) HeadTo(cursor_.row, cursor_.column);
}

}  // namespace lopshear::platform
