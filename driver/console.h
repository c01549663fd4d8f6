// Console output: the coloured text screen with its text window, or plain
// bytes on redirected standard output.
#pragma once

#include <cstdint>
#include <string_view>

#include "fatal/console_port.h"
#include "fatal/termination.h"
#include "platform/machine.h"

namespace lopshear::driver {

class Console : public fatal::ConsolePort {
 public:
  Console(platform::Machine& machine, fatal::Termination& termination);

  // Reads the geometry and start-up state, sets colour 7, registers the
  // console's restoring action.
  void ConsoleStart();

  void ClearScreen();
  void SetColour(int foreground);
  void PrintText(std::string_view text) override;
  void PrintLine(std::string_view text) override;
  void BeforeChild() override;
  void AfterChild() override;
  void Bell();

  // Writes text at the output position without the fit rule (screen or
  // standard output, by the output mode).
  void WriteText(std::string_view text);
  // A line end in the output mode.
  void LineEnd();

  // Screen-only operations, whatever the output mode (the date prompt shows
  // the answer on the screen also when standard output is redirected).
  // The cursor position; column may be width + 1 (a pending wrap).
  platform::CursorPosition Position();
  void SetPosition(platform::CursorPosition position);
  // Puts one glyph at the position as a printable character (no control
  // code acts), with the pending wrap and scrolling of ordinary output.
  void PutGlyph(std::uint8_t character);
  void ScreenLineEnd();
  // Shows the hardware cursor at the position in the shape, or hides it.
  void ShowCursor(platform::CursorShape shape);
  void HideCursor();

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint8_t CurrentColour() const { return colour_; }
  bool ScreenOutput() const;

 private:
  void WriteCharacter(std::uint8_t character);
  void WriteRedirected(std::string_view text);
  void TakeOverHardwareCursor();
  void SyncHardwareCursor();
  void Restore();

  platform::Machine& machine_;
  fatal::Termination& termination_;
  int width_ = 80;
  int height_ = 25;
  std::uint8_t colour_ = 7;
  int row_ = 1;
  int column_ = 1;
  int output_column_ = 1;  // redirected output
  platform::ScreenMode startup_mode_;
  platform::CursorShape startup_shape_ = platform::CursorShape::kUnderline;
  platform::CursorShape shown_shape_ = platform::CursorShape::kHidden;
};

}  // namespace lopshear::driver
