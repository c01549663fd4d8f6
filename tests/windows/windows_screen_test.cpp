// The PC screen on the console's cells, read back from the screen buffer.
// Wine has a console with cells only on a terminal: scripts/windows-test
// runs these tests in a pseudo-terminal; elsewhere they are skipped.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/windows/windows_console.h"
#include "host/windows/windows_screen.h"
#include "platform/teletype.h"

namespace lopshear::windows {
namespace {

using platform::CursorShape;

class WindowsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!console.Present() || !GetConsoleScreenBufferInfo(console.Output(), &info) || info.dwSize.X <= 0) {
      GTEST_SKIP() << "no console with cells";
    }
    window = info.srWindow;
    screen.emplace(console.Output());
    screen->SetMode(screen->Mode());
  }
  // A cell of the console, counted from 1 within the window.
  CHAR_INFO Cell(int row, int column) {
    CHAR_INFO cell{};
    SMALL_RECT region{static_cast<SHORT>(window.Left + column - 1), static_cast<SHORT>(window.Top + row - 1),
                      static_cast<SHORT>(window.Left + column - 1), static_cast<SHORT>(window.Top + row - 1)};
    ReadConsoleOutputW(console.Output(), &cell, COORD{1, 1}, COORD{0, 0}, &region);
    return cell;
  }
  std::wstring RowText(int row, int columns) {
    std::wstring text;
    for (int column = 1; column <= columns; ++column) text += Cell(row, column).Char.UnicodeChar;
    return text;
  }
  void Write(int row, const std::string& text, std::uint8_t attribute) {
    screen->WriteCells(row, 1, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), attribute);
  }

  WindowsConsole console;
  SMALL_RECT window{};
  std::optional<WindowsScreen> screen;
};

TEST_F(WindowsScreenTest, ModeIsTheWindow) {
  EXPECT_EQ(screen->Mode().width, window.Right - window.Left + 1);
  EXPECT_EQ(screen->Mode().height, window.Bottom - window.Top + 1);
}

// Bytes appear as their code-page-437 glyphs, with the PC's attribute.
TEST_F(WindowsScreenTest, CellsHoldGlyphsAndAttributes) {
  Write(3, std::string("A\xDB\x01\xB3", 4), 0x1E);
  EXPECT_EQ(RowText(3, 4), L"A\u2588\u263A\u2502");
  EXPECT_EQ(Cell(3, 2).Attributes & 0xFF, 0x1E);
  EXPECT_EQ(screen->AttributeAt(3, 2), 0x1E);
  EXPECT_EQ(screen->AttributeAt(3, 5), 0x07);
}

// A window of rows scrolls up; rows outside it stay, new rows are blank in
// the given attribute; lines 0 blanks the window.
TEST_F(WindowsScreenTest, ScrollUpMovesTheWindowsRowsOnly) {
  for (int row = 1; row <= 6; ++row) Write(row, "row " + std::to_string(row), 0x07);
  screen->ScrollUp(2, 5, 2, 0x4F);
  EXPECT_EQ(RowText(1, 5), L"row 1");
  EXPECT_EQ(RowText(2, 5), L"row 4");
  EXPECT_EQ(RowText(3, 5), L"row 5");
  EXPECT_EQ(RowText(4, 5), L"     ");
  EXPECT_EQ(Cell(5, 1).Attributes & 0xFF, 0x4F);
  EXPECT_EQ(RowText(6, 5), L"row 6");
  screen->ScrollUp(1, 6, 0, 0x07);
  EXPECT_EQ(RowText(1, 5), L"     ");
  EXPECT_EQ(RowText(6, 5), L"     ");
}

// Teletype output at the last row scrolls the whole screen.
TEST_F(WindowsScreenTest, TeletypeAtTheLastRowScrolls) {
  const int height = screen->Mode().height;
  Write(1, "top", 0x07);
  Write(height, "bottom", 0x07);
  screen->SetCursor({height, 7});
  platform::Teletype teletype(*screen);
  for (char c : std::string("\r\nnew")) teletype.Put(static_cast<std::uint8_t>(c));
  EXPECT_EQ(RowText(height - 1, 6), L"bottom");
  EXPECT_EQ(RowText(height, 3), L"new");
  EXPECT_NE(RowText(1, 3), L"top");
}

TEST_F(WindowsScreenTest, CursorShapeIsItsSize) {
  struct Case {
    CursorShape shape;
    bool visible;
  };
  for (const Case c : {Case{CursorShape::kBlock, true}, Case{CursorShape::kUnderline, true},
                       Case{CursorShape::kHalfBlock, true}, Case{CursorShape::kHidden, false}}) {
    screen->SetShape(c.shape);
    CONSOLE_CURSOR_INFO cursor{};
    ASSERT_TRUE(GetConsoleCursorInfo(console.Output(), &cursor));
    EXPECT_EQ(cursor.bVisible != 0, c.visible);
    EXPECT_EQ(screen->Shape(), c.shape);
  }
  screen->SetCursor({4, 9});
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(console.Output(), &info);
  EXPECT_EQ(info.dwCursorPosition.Y, window.Top + 3);
  EXPECT_EQ(info.dwCursorPosition.X, window.Left + 8);
}

}  // namespace
}  // namespace lopshear::windows
