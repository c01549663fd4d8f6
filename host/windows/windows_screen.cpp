/*
 * Keeps the screen as two arrays, characters and attributes, stored row by row, and passes changes
 * on to the console. Writes, blanks and scrolls update the arrays first; Draw then copies cells
 * out of them, so the order matters. Rows and columns count from 1, and Place adds the window's
 * origin, which the constructor reads once together with the size. With no console the arrays,
 * cursor and shape still work and the console calls are skipped.
 */
#include "host/windows/windows_screen.h"

#include <algorithm>

#include "platform/cp437.h"

namespace lopshear::windows {

namespace {

constexpr std::uint8_t kBlankAttribute = 0x07;

// Cursor sizes (percent of the cell) of the PC's cursor shapes.
DWORD CursorSize(platform::CursorShape shape) {
  // The default serves the hidden shape too, because Windows wants a size from 1 to 100 even for a
  // cursor that is not visible.
  switch (shape) {
    case platform::CursorShape::kHalfBlock: return 50;
    case platform::CursorShape::kBlock: return 100;
    default: return 15;
  }
}

// The limits are loose because a console may have any size: 25 counts as an underline. The sizes
// 15, 50 and 100 that CursorSize gives come back as the shapes they were made from.
platform::CursorShape ShapeOfSize(DWORD size, BOOL visible) {
  if (!visible) return platform::CursorShape::kHidden;
  if (size >= 90) return platform::CursorShape::kBlock;
  if (size >= 40) return platform::CursorShape::kHalfBlock;
  return platform::CursorShape::kUnderline;
}

}  // namespace

WindowsScreen::WindowsScreen(HANDLE output) : output_(output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // A console without cells (wine's, with no terminal) is none.
  if (Console() && (!GetConsoleScreenBufferInfo(output_, &info) || info.dwSize.X <= 0 || info.dwSize.Y <= 0)) {
    // From here on Console() is false, and mode_ keeps the size it has by default.
    output_ = INVALID_HANDLE_VALUE;
  }
  if (Console()) {
    left_ = info.srWindow.Left;
    top_ = info.srWindow.Top;
    // The window's edges are inclusive: left 0 and right 79 make 80 columns.
    mode_.width = std::max(1, info.srWindow.Right - info.srWindow.Left + 1);
    mode_.height = std::max(1, info.srWindow.Bottom - info.srWindow.Top + 1);
    // The console counts from 0 over its whole buffer: Y 105 in a window with top 100 is row 6.
    // The clamp covers a cursor outside the visible window.
    cursor_.row = std::clamp(info.dwCursorPosition.Y - top_ + 1, 1, mode_.height);
    cursor_.column = std::clamp(info.dwCursorPosition.X - left_ + 1, 1, mode_.width);
    CONSOLE_CURSOR_INFO cursor{};
    if (GetConsoleCursorInfo(output_, &cursor)) shape_ = ShapeOfSize(cursor.dwSize, cursor.bVisible);
  }
  const std::size_t cells = static_cast<std::size_t>(mode_.width) * static_cast<std::size_t>(mode_.height);
  characters_.assign(cells, ' ');
  attributes_.assign(cells, kBlankAttribute);
  if (!Console()) return;
  // The copy starts as the console shows the window.
  std::vector<CHAR_INFO> shown(cells);
  SMALL_RECT region{left_, top_, static_cast<SHORT>(left_ + mode_.width - 1),
                    static_cast<SHORT>(top_ + mode_.height - 1)};
  const COORD size{static_cast<SHORT>(mode_.width), static_cast<SHORT>(mode_.height)};
  // If the read fails, the copy stays blank.
  if (ReadConsoleOutputW(output_, shown.data(), size, COORD{0, 0}, &region)) {
    for (std::size_t i = 0; i < cells; ++i) {
      std::uint8_t byte = ' ';
      // A glyph with no byte in code page 437 stays a blank but keeps its colours.
      if (platform::cp437::FromUnicode(shown[i].Char.UnicodeChar, byte)) characters_[i] = byte;
      attributes_[i] = static_cast<std::uint8_t>(shown[i].Attributes & 0xFF);
    }
  }
}

// With the window's origin at X 0 and Y 100, row 5 and column 10 give X 9 and Y 104.
COORD WindowsScreen::Place(int row, int column) const {
  return COORD{static_cast<SHORT>(left_ + column - 1), static_cast<SHORT>(top_ + row - 1)};
}

void WindowsScreen::SetMode(const platform::ScreenMode& mode) {
  // The console's window keeps its size: the mode is the window.
  static_cast<void>(mode);
  Blank(1, mode_.height, kBlankAttribute);
  SetCursor({1, 1});
}

// A position off the screen moves to the nearest edge, so column 81 of 80 becomes 80, and Cursor()
// reports that corrected place.
void WindowsScreen::SetCursor(platform::CursorPosition position) {
  cursor_.row = std::clamp(position.row, 1, mode_.height);
  cursor_.column = std::clamp(position.column, 1, mode_.width);
  if (Console()) SetConsoleCursorPosition(output_, Place(cursor_.row, cursor_.column));
}

void WindowsScreen::SetShape(platform::CursorShape shape) {
  shape_ = shape;
  if (!Console()) return;
  CONSOLE_CURSOR_INFO cursor{CursorSize(shape), shape != platform::CursorShape::kHidden};
  SetConsoleCursorInfo(output_, &cursor);
}

// The rows are not checked here and must lie on the screen: SetMode passes the full height, and
// ScrollUp limits its range first.
void WindowsScreen::Blank(int top, int bottom, std::uint8_t attribute) {
  for (int row = top; row <= bottom; ++row) {
    const std::size_t first = static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(mode_.width);
    std::fill_n(characters_.begin() + static_cast<std::ptrdiff_t>(first), mode_.width, ' ');
    std::fill_n(attributes_.begin() + static_cast<std::ptrdiff_t>(first), mode_.width, attribute);
    Draw(row, 1, mode_.width);
  }
}

void WindowsScreen::ScrollUp(int top, int bottom, int lines, std::uint8_t attribute) {
  top = std::max(top, 1);
  bottom = std::min(bottom, mode_.height);
  if (top > bottom) return;
  // No lines, or at least as many as the range holds, clears it. For rows 5 to 10, a count of 6
  // blanks all six rows, while 5 still keeps one.
  if (lines <= 0 || lines > bottom - top) {
    Blank(top, bottom, attribute);
    return;
  }
  const auto width = static_cast<std::size_t>(mode_.width);
  // Goes from the top down, so each row is read before it is overwritten; the other direction
  // would repeat the lowest rows.
  for (int row = top; row <= bottom - lines; ++row) {
    const std::size_t to = static_cast<std::size_t>(row - 1) * width;
    const std::size_t from = static_cast<std::size_t>(row - 1 + lines) * width;
    std::copy_n(characters_.begin() + static_cast<std::ptrdiff_t>(from), width,
                characters_.begin() + static_cast<std::ptrdiff_t>(to));
    std::copy_n(attributes_.begin() + static_cast<std::ptrdiff_t>(from), width,
                attributes_.begin() + static_cast<std::ptrdiff_t>(to));
  }
  // Blanks the rows left free at the bottom: rows 1 to 25 scrolled by 3 free rows 23 to 25.
  for (int row = bottom - lines + 1; row <= bottom; ++row) {
    const std::size_t first = static_cast<std::size_t>(row - 1) * width;
    std::fill_n(characters_.begin() + static_cast<std::ptrdiff_t>(first), width, ' ');
    std::fill_n(attributes_.begin() + static_cast<std::ptrdiff_t>(first), width, attribute);
  }
  if (!Console()) return;
  // The rows that stay move up to the top of the window; the rows they
  // leave are filled with blanks.
  const COORD top_left = Place(top, 1);
  const COORD bottom_right = Place(bottom, mode_.width);
  const SMALL_RECT staying{top_left.X, static_cast<SHORT>(top_left.Y + lines), bottom_right.X, bottom_right.Y};
  // Serves as the clipping rectangle, which keeps the console's rows outside the range untouched.
  const SMALL_RECT window{top_left.X, top_left.Y, bottom_right.X, bottom_right.Y};
  CHAR_INFO fill{};
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = attribute;
  // The copy already holds the scrolled rows, so a failed scroll is made good by drawing them from
  // it.
  if (!ScrollConsoleScreenBufferW(output_, &staying, &window, top_left, &fill)) {
    for (int row = top; row <= bottom; ++row) Draw(row, 1, mode_.width);
  }
}

void WindowsScreen::WriteCells(int row, int column, const std::uint8_t* characters, std::size_t count,
                               std::uint8_t attribute) {
  if (row < 1 || row > mode_.height || column < 1 || column > mode_.width) return;
  // Text is cut at the right edge and does not wrap: 5 characters at column 78 of 80 leave 3.
  const int fitting = std::min(static_cast<int>(count), mode_.width - column + 1);
  const std::size_t first =
      static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(mode_.width) + static_cast<std::size_t>(column - 1);
  for (int i = 0; i < fitting; ++i) {
    characters_[first + static_cast<std::size_t>(i)] = characters[i];
    attributes_[first + static_cast<std::size_t>(i)] = attribute;
  }
  Draw(row, column, fitting);
}

// Copies cells of one row from the copy to the console.
void WindowsScreen::Draw(int row, int column, int count) {
  // This check lets the callers draw without asking whether there is a console.
  if (!Console() || count <= 0) return;
  const std::size_t first =
      static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(mode_.width) + static_cast<std::size_t>(column - 1);
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i].Char.UnicodeChar = static_cast<WCHAR>(platform::cp437::ToUnicode(characters_[first + i]));
    cells[i].Attributes = attributes_[first + i];
  }
  const COORD place = Place(row, column);
  // The region's edges are inclusive, hence the 1 taken off: 3 cells from X 77 end at X 79.
  SMALL_RECT region{place.X, place.Y, static_cast<SHORT>(place.X + count - 1), place.Y};
  WriteConsoleOutputW(output_, cells.data(), COORD{static_cast<SHORT>(count), 1}, COORD{0, 0}, &region);
}

// Answers from the copy, so it needs no console; a place off the screen gives the blank attribute.
std::uint8_t WindowsScreen::AttributeAt(int row, int column) {
  if (row < 1 || row > mode_.height || column < 1 || column > mode_.width) return kBlankAttribute;
  return attributes_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(mode_.width) +
                     static_cast<std::size_t>(column - 1)];
}

void WindowsScreen::Beep() {
  if (!Console()) return;
  DWORD written = 0;
  // Goes out as text, since a cell write would draw a glyph instead of sounding the bell.
  WriteConsoleW(output_, L"\a", 1, &written, nullptr);
}

// Only the stored position changes, by the same sums as in the constructor; the console's cursor
// is left where it is.
void WindowsScreen::TakeOverCursor() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!Console() || !GetConsoleScreenBufferInfo(output_, &info)) return;
  cursor_.row = std::clamp(info.dwCursorPosition.Y - top_ + 1, 1, mode_.height);
  cursor_.column = std::clamp(info.dwCursorPosition.X - left_ + 1, 1, mode_.width);
}

}  // namespace lopshear::windows
