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

  // Reads the geometry and start-up state, sets colour 7, hides the cursor
  // and registers the console's restoring action. Needs the console flags
  // (StartupChecks) to be fixed already.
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
  // The output position on the screen; column may be width + 1 (a pending wrap).
  platform::CursorPosition Position() const { return {row_, column_}; }
  void SetPosition(platform::CursorPosition position);
  // A line end on the screen: next row, or the text window scrolls.
  void ScreenLineEnd();
  // Scrolls the text window up by one row, the new row in the current colour.
  void ScrollWindow();
  // Puts glyphs into cells of one row from the column on, in the current
  // colour; no control character acts, the output position stays.
  void WriteCells(int row, int column, std::string_view glyphs);
  // Shows the hardware cursor at a position in a shape, or hides it.
  void ShowCursorAt(platform::CursorPosition position, platform::CursorShape shape);
  void HideCursor();

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint8_t CurrentColour() const { return colour_; }
  bool ScreenOutput() const;

 private:
  void WriteScreen(std::string_view text);
  void WritePrintableRun(std::string_view run);
  void WriteControl(std::uint8_t character);
  void WriteRedirected(std::string_view text);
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
};

}  // namespace lopshear::driver
