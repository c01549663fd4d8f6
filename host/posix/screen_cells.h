// The PC text screen's cells: W x H characters with their attributes, rows
// and columns from 1. It holds what the screen shows, whether or not a
// terminal shows it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lopshear::posix {

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 7;
};

class ScreenCells {
 public:
  ScreenCells(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Contains(int row, int column) const;
  // A cell inside the screen.
  const Cell& At(int row, int column) const;
  // Every cell blank in light grey.
  void Clear();
  // Characters into consecutive cells of a row, cut at its end; the count
  // that went in.
  std::size_t Write(int row, int column, const std::uint8_t* characters, std::size_t count,
                    std::uint8_t attribute);
  // Rows top..bottom (inside the screen) up by lines (1 to their count); the
  // rows that come in are blank in the attribute.
  void ScrollUp(int top, int bottom, int lines, std::uint8_t attribute);
  // The column of a row's last character that is not a blank; 0 for none.
  int LastNonBlank(int row) const;

 private:
  Cell& MutableAt(int row, int column);

  int width_;
  int height_;
  std::vector<Cell> cells_;
};

}  // namespace lopshear::posix
