/*
 * Applies screen calls to the cells, cursor and shape held in state_, then tells a renderer what
 * changed, so the state is already up to date when the renderer is called. Calls that draw first
 * let the terminal run a pending continue action, which thus sees the state as it was before the
 * call, and finish in EndOfCall, which flushes unless the output is held. The renderer is chosen
 * once, at construction, and writes through the same terminal as the screen.
 */
#include "host/posix/posix_screen.h"

#include <algorithm>

#include "host/posix/ansi_renderer.h"
#include "host/posix/posix_terminal.h"
#include "host/posix/teletype_renderer.h"

namespace lopshear::posix {
namespace {

constexpr int kLargestSide = 1000;

int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

platform::ScreenMode ModeOf(const TerminalSize& size) {
  platform::ScreenMode mode;
  // A window of 2000 columns and 1 row gives a mode of 1000 x 2.
  mode.width = Clamp(size.columns, 1, kLargestSide);
  mode.height = Clamp(size.rows, 2, kLargestSide);
  return mode;
}

std::unique_ptr<ScreenRenderer> RendererFor(PosixTerminal& terminal, const ScreenState& state,
                                            const ScreenStyle& style) {
  if (style.teletype) return std::make_unique<TeletypeRenderer>(terminal, state, style);
  return std::make_unique<AnsiRenderer>(terminal, state, style);
}

}  // namespace

PosixScreen::PosixScreen(PosixTerminal& terminal) : PosixScreen(terminal, StyleFromEnvironment()) {}

// Members are initialised in the order of their declaration: state_ takes its size from mode_, and
// the renderer is made over the finished state_.
PosixScreen::PosixScreen(PosixTerminal& terminal, const ScreenStyle& style)
    : terminal_(terminal),
      mode_(ModeOf(terminal.Size())),
      state_(mode_.width, mode_.height),
      renderer_(RendererFor(terminal, state_, style)) {
  terminal_.SetContinueAction([this] { AfterContinue(); });
}

// The action captures this, so it is removed before the screen goes; the terminal is only
// referenced and must outlive the screen.
PosixScreen::~PosixScreen() { terminal_.SetContinueAction({}); }

void PosixScreen::SetMode(const platform::ScreenMode& mode) {
  terminal_.CheckContinued();
  mode_.mode = mode.mode;
  state_.cells.Clear();
  state_.cursor = {1, 1};
  renderer_->Cleared();
  EndOfCall();
}

// A move of the hidden cursor shows nothing yet: it goes out with the next
// call that draws.
void PosixScreen::SetCursor(platform::CursorPosition position) {
  terminal_.CheckContinued();
  state_.cursor.row = Clamp(position.row, 1, mode_.height);
  state_.cursor.column = Clamp(position.column, 1, mode_.width);
  renderer_->CursorMoved();
  if (state_.shape != platform::CursorShape::kHidden) EndOfCall();
}

void PosixScreen::SetShape(platform::CursorShape shape) {
  terminal_.CheckContinued();
  // Compared before the state is overwritten, as the renderer is told whether the shape is new.
  const bool changed = shape != state_.shape;
  state_.shape = shape;
  renderer_->ShapeSet(changed);
  EndOfCall();
}

void PosixScreen::ScrollUp(int top, int bottom, int lines, std::uint8_t attribute) {
  terminal_.CheckContinued();
  top = std::max(top, 1);
  bottom = std::min(bottom, mode_.height);
  if (top > bottom) return;
  const int height = bottom - top + 1;
  // Rows 5 to 10 have a height of 6, so a count of 0 or 9 becomes 6, the whole region.
  if (lines <= 0 || lines >= height) lines = height;
  state_.cells.ScrollUp(top, bottom, lines, attribute);
  renderer_->Scrolled(top, bottom, lines);
  EndOfCall();
}

void PosixScreen::WriteCells(int row, int column, const std::uint8_t* characters,
                             std::size_t count, std::uint8_t attribute) {
  terminal_.CheckContinued();
  const std::size_t written = state_.cells.Write(row, column, characters, count, attribute);
  if (written == 0) return;
  // The buffer may take fewer cells than asked: 3 taken from column 78 end at 78 + 3 - 1 = 80, and
  // only those are reported.
  renderer_->CellsWritten(row, column, column + static_cast<int>(written) - 1);
  EndOfCall();
}

std::uint8_t PosixScreen::AttributeAt(int row, int column) {
  if (!state_.cells.Contains(row, column)) return 7;
  return state_.cells.At(row, column).attribute;
}

std::uint8_t PosixScreen::CharacterAt(int row, int column) const {
  if (!state_.cells.Contains(row, column)) return ' ';
  return state_.cells.At(row, column).character;
}

void PosixScreen::Beep() {
  terminal_.CheckContinued();
  terminal_.Gather("\a");
  EndOfCall();
}

bool PosixScreen::TakeOverTerminalCursor() {
  terminal_.CheckContinued();
  platform::CursorPosition reported;
  const bool answered = renderer_->AskCursor(reported);
  if (answered) {
    state_.cursor.row = Clamp(reported.row, 1, mode_.height);
    state_.cursor.column = Clamp(reported.column, 1, mode_.width);
  }
  // The modes are drawn again whether or not the terminal answered.
  renderer_->RedrawModes();
  EndOfCall();
  return answered;
}

void PosixScreen::AfterContinue() {
  renderer_->AfterContinue();
  // Flushed directly and not through EndOfCall, so the redraw goes out even while output is held.
  terminal_.Flush();
}

void PosixScreen::EndOfCall() {
  if (!held_) terminal_.Flush();
}

}  // namespace lopshear::posix
