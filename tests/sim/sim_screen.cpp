/*
 * Holds the simulated screen as one row-major vector of cells, addressed by rows and columns that
 * count from 1. Scrolling, cell writes and row inspection reach cells through At, directly or by
 * way of MutableAt, so a position outside the current mode throws. The vector's size has to match
 * the mode, which is why SetMode replaces both together and homes the cursor.
 */
#include "tests/sim/sim_machine.h"

#include <stdexcept>

#include "platform/teletype.h"

namespace lopshear::sim {

SimScreen::SimScreen(int width, int height) : mode_{3, width, height} {
  cells_.assign(static_cast<std::size_t>(width * height), Cell{});
}

void SimScreen::SetMode(const platform::ScreenMode& mode) {
  mode_ = mode;
  cells_.assign(static_cast<std::size_t>(mode.width * mode.height), Cell{});
  cursor_ = {1, 1};
}

void SimScreen::ScrollUp(int top, int bottom, int lines, std::uint8_t attribute) {
  const int height = bottom - top + 1;
  // A count of 0 clears the whole window: for rows 5 to 9 lines becomes 5, so even row 5 has its
  // source at 10, below bottom, and turns blank.
  if (lines <= 0 || lines > height) lines = height;
  // Rows are filled from the top down so that each source row is read before it is overwritten.
  for (int row = top; row <= bottom; ++row) {
    for (int column = 1; column <= mode_.width; ++column) {
      const int source = row + lines;
      MutableAt(row, column) =
          source <= bottom ? At(source, column) : Cell{' ', attribute};
    }
  }
}

void SimScreen::WriteCells(int row, int column, const std::uint8_t* characters,
                           std::size_t count, std::uint8_t attribute) {
  // Characters past the right edge are dropped, not wrapped: at width 80, a write at column 78
  // stores at most 3.
  for (std::size_t i = 0; i < count && column + static_cast<int>(i) <= mode_.width; ++i) {
    MutableAt(row, column + static_cast<int>(i)) = Cell{characters[i], attribute};
    ++cell_writes_;
  }
}

const Cell& SimScreen::At(int row, int column) const {
  if (row < 1 || row > mode_.height || column < 1 || column > mode_.width)
    throw std::out_of_range("screen cell outside the screen");
  return cells_[static_cast<std::size_t>((row - 1) * mode_.width + column - 1)];
}

Cell& SimScreen::MutableAt(int row, int column) {
  return const_cast<Cell&>(At(row, column));
}

std::string SimScreen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= mode_.width; ++column)
    text.push_back(static_cast<char>(At(row, column).character));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void SimScreen::Fill(std::uint8_t character, std::uint8_t attribute) {
  for (Cell& cell : cells_) cell = Cell{character, attribute};
}

// Teletype output at the cursor: the program's own, so that console tests
// run the code the hosts run.
void SimScreen::Teletype(std::uint8_t byte) { platform::Teletype(*this).Put(byte); }

}  // namespace lopshear::sim
