/*
 * Keeps the screen as one array, row after row, and turns rows and columns from 1 into its
 * indexes. Write checks its starting cell; the other cell accesses rely on the caller's range.
 */
#include "host/posix/screen_cells.h"

#include <algorithm>

namespace lopshear::posix {

ScreenCells::ScreenCells(int width, int height)
    : width_(width), height_(height), cells_(static_cast<std::size_t>(width * height)) {}

bool ScreenCells::Contains(int row, int column) const {
  return row >= 1 && row <= height_ && column >= 1 && column <= width_;
}

const Cell& ScreenCells::At(int row, int column) const {
  // With width 80, row 2, column 1 gives index 80.
  return cells_[static_cast<std::size_t>((row - 1) * width_ + column - 1)];
}

Cell& ScreenCells::MutableAt(int row, int column) {
  return cells_[static_cast<std::size_t>((row - 1) * width_ + column - 1)];
}

void ScreenCells::Clear() { std::fill(cells_.begin(), cells_.end(), Cell{}); }

std::size_t ScreenCells::Write(int row, int column, const std::uint8_t* characters,
                               std::size_t count, std::uint8_t attribute) {
  if (!Contains(row, column)) return 0;
  // At column 78 of 80, three cells remain; more would run into the next row.
  count = std::min(count, static_cast<std::size_t>(width_ - column + 1));
  for (std::size_t i = 0; i < count; ++i)
    MutableAt(row, column + static_cast<int>(i)) = Cell{characters[i], attribute};
  return count;
}

void ScreenCells::ScrollUp(int top, int bottom, int lines, std::uint8_t attribute) {
  // Top to bottom, so that each source row is read before it is overwritten.
  for (int row = top; row <= bottom; ++row) {
    const int source = row + lines;
    for (int column = 1; column <= width_; ++column)
      MutableAt(row, column) = source <= bottom ? At(source, column) : Cell{' ', attribute};
  }
}

int ScreenCells::LastNonBlank(int row) const {
  int last = width_;
  while (last > 0 && At(row, last).character == ' ') --last;
  return last;
}

}  // namespace lopshear::posix
