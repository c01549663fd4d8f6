/*
 * Checks how bytes sent to a teletype become cells, cursor moves, scrolling and beeps on a
 * simulated screen of 10 columns and 4 rows. Each test places the cursor on the screen itself,
 * sends bytes through Put and reads the outcome back from the same screen. Rows and columns count
 * from 1.
 */
#include "platform/teletype.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/sim/sim_machine.h"

namespace lopshear::platform {
namespace {

class TeletypeOnScreen : public ::testing::Test {
 protected:
  // The dots tell untouched cells from blanked ones.
  TeletypeOnScreen() : screen_(10, 4), teletype_(screen_) { screen_.Fill('.', 0x1E); }

  void Put(const std::string& bytes) {
    for (char byte : bytes) teletype_.Put(static_cast<std::uint8_t>(byte));
  }

  // Declared before the teletype, which is constructed with it.
  sim::SimScreen screen_;
  Teletype teletype_;
};

TEST_F(TeletypeOnScreen, PrintableKeepsTheCellsAttribute) {
  screen_.WriteCells(2, 3, reinterpret_cast<const std::uint8_t*>("x"), 1, 0x4F);
  screen_.SetCursor({2, 3});
  Put("AB");
  EXPECT_EQ(screen_.At(2, 3).character, 'A');
  EXPECT_EQ(screen_.At(2, 3).attribute, 0x4F);
  EXPECT_EQ(screen_.At(2, 4).character, 'B');
  EXPECT_EQ(screen_.At(2, 4).attribute, 0x1E);
  EXPECT_EQ(screen_.Cursor(), (CursorPosition{2, 5}));
}

TEST_F(TeletypeOnScreen, ControlCharacters) {
  struct Case {
    const char* name;
    CursorPosition from;
    std::string bytes;
    CursorPosition to;
  };
  const Case cases[] = {
      {"carriage return", {2, 6}, "\r", {2, 1}},
      {"line feed keeps the column", {2, 6}, "\n", {3, 6}},
      {"backspace", {2, 6}, "\b", {2, 5}},
      {"backspace stops at column 1", {2, 1}, "\b", {2, 1}},
      {"wrap after the last column", {1, 10}, "z", {2, 1}},
      {"crlf", {1, 4}, "ab\r\n", {2, 1}},
  };
  // The cases share one screen and only the cursor is set anew, so row 1 gathers the "z" at column
  // 10 and the "ab" at columns 4 and 5.
  for (const Case& c : cases) {
    screen_.SetCursor(c.from);
    Put(c.bytes);
    EXPECT_EQ(screen_.Cursor(), c.to) << c.name;
  }
  EXPECT_EQ(screen_.RowText(1), "...ab....z");
  EXPECT_EQ(screen_.beeps(), 0);
}

TEST_F(TeletypeOnScreen, BellBeepsAndPrintsNothing) {
  screen_.SetCursor({1, 1});
  Put("\a");
  EXPECT_EQ(screen_.beeps(), 1);
  EXPECT_EQ(screen_.Cursor(), (CursorPosition{1, 1}));
  EXPECT_EQ(screen_.RowText(1), "..........");
}

TEST_F(TeletypeOnScreen, LastRowScrollsTheWholeScreen) {
  for (int row = 1; row <= 4; ++row) {
    const std::string text = "row" + std::to_string(row);
    // Each row gets its own attribute, 0x17 for row 1 up to 0x47 for row 4, so the blank row shows
    // where its attribute came from.
    screen_.WriteCells(row, 1, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                       static_cast<std::uint8_t>(0x10 * row + 7));
  }
  screen_.SetCursor({4, 2});
  Put("\n");
  EXPECT_EQ(screen_.RowText(1), "row2......");
  EXPECT_EQ(screen_.RowText(3), "row4......");
  EXPECT_EQ(screen_.RowText(4), "");
  EXPECT_EQ(screen_.At(4, 1).attribute, 0x47) << "blank in the attribute at the cursor";
  EXPECT_EQ(screen_.Cursor(), (CursorPosition{4, 2}));

  // Printing in the last cell wraps past row 4 and scrolls, so the "!" ends up in row 3 behind
  // nine blanks.
  screen_.SetCursor({4, 10});
  Put("!");
  EXPECT_EQ(screen_.RowText(3), "         !");
  EXPECT_EQ(screen_.Cursor(), (CursorPosition{4, 1}));
}

}  // namespace
}  // namespace lopshear::platform
