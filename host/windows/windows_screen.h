// The PC text screen on the Windows console: the visible window of the
// screen buffer is the screen, W by H cells with the PC's attribute bits
// (which are the console's own), bytes drawn as their code-page-437
// glyphs. A copy of the cells is kept, so that the screen works the same
// with no console at all (nobody sees it then).
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace lopshear::windows {

class WindowsScreen : public platform::Screen {
 public:
  // output: the console's screen buffer, INVALID_HANDLE_VALUE for none.
  explicit WindowsScreen(HANDLE output);

  platform::ScreenMode Mode() override { return mode_; }
  void SetMode(const platform::ScreenMode& mode) override;
  platform::CursorPosition Cursor() override { return cursor_; }
  void SetCursor(platform::CursorPosition position) override;
  platform::CursorShape Shape() override { return shape_; }
  void SetShape(platform::CursorShape shape) override;
  void ScrollUp(int top, int bottom, int lines, std::uint8_t attribute) override;
  void WriteCells(int row, int column, const std::uint8_t* characters, std::size_t count,
                  std::uint8_t attribute) override;
  std::uint8_t AttributeAt(int row, int column) override;
  void Beep() override;

  // After a child program: the cursor is where the child left it.
  void TakeOverCursor();

 private:
  bool Console() const { return output_ != INVALID_HANDLE_VALUE; }
  COORD Place(int row, int column) const;
  void Blank(int top, int bottom, std::uint8_t attribute);
  void Draw(int row, int column, int count);

  HANDLE output_;
  SHORT left_ = 0;
  SHORT top_ = 0;
  platform::ScreenMode mode_;
  platform::CursorPosition cursor_;
  platform::CursorShape shape_ = platform::CursorShape::kUnderline;
  std::vector<std::uint8_t> characters_;
  std::vector<std::uint8_t> attributes_;
};

}  // namespace lopshear::windows
