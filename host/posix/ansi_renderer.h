// The screen drawn with ANSI sequences: PC colours as SGR colours, rows 1 to
// H - 1 as the terminal's scrolling region (so that the bottom row never
// moves with the text window), the cursor shown, hidden and shaped, bytes as
// their PC glyphs. It keeps what the terminal shows now, as far as known, so
// that only what changed is sent.
#pragma once

#include <cstdint>
#include <string>

#include "host/posix/screen_renderer.h"
#include "host/posix/screen_style.h"

namespace lopshear::posix {

class PosixTerminal;

class AnsiRenderer : public ScreenRenderer {
 public:
  AnsiRenderer(PosixTerminal& terminal, const ScreenState& screen, const ScreenStyle& style);

  void Cleared() override;
  void CursorMoved() override;
  void ShapeSet(bool changed) override;
  void Scrolled(int top, int bottom, int lines) override;
  void CellsWritten(int row, int first, int last) override;
  bool AskCursor(platform::CursorPosition& reported) override;
  void RedrawModes() override;
  void AfterContinue() override;

 private:
  void ForgetDrawnState();
  void MoveTo(int row, int column);
  void UseAttribute(std::uint8_t attribute);
  void UseRegion(int top, int bottom);
  void UseTextWindow();
  void PaintRows(int top, int bottom);
  void PlaceCursor();
  std::string ShapeSequence(platform::CursorShape shape) const;
  void UpdateLeaveSequence();
  void UpdateReturnSequence();

  PosixTerminal& terminal_;
  const ScreenState& screen_;
  ScreenStyle style_;
  bool shape_changed_ = false;  // the terminal's own shape needs putting back

  int drawn_attribute_ = -1;  // -1: not known
  int drawn_row_ = 0;         // 0: not known
  int drawn_column_ = 0;
  int region_top_ = 0;        // 0: not set
  int region_bottom_ = 0;
};

}  // namespace lopshear::posix
