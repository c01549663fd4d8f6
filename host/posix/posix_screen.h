// The PC text screen on the terminal: a cell buffer of W x H (so that the
// screen's state is known, also with no terminal at all, where the buffer
// is a screen nobody sees) and a renderer that shows it: ANSI sequences, or
// plain text on a terminal that cannot address the cursor (TERM dumb or
// unset). NO_COLOR drops the colours and keeps everything else.
//
// Each call goes out to the terminal in one write at its end; a cursor
// moved while hidden goes with the next one (or before the run waits). A
// writer of many small calls (teletype output) may hold the writes back
// and flush the terminal itself.
#pragma once

#include <cstdint>
#include <memory>

#include "host/posix/screen_renderer.h"
#include "host/posix/screen_style.h"
#include "platform/machine.h"

namespace lopshear::posix {

class PosixTerminal;

class PosixScreen : public platform::Screen {
 public:
  // Size from the terminal (80 x 25 when it does not tell or is absent).
  explicit PosixScreen(PosixTerminal& terminal);
  PosixScreen(PosixTerminal& terminal, const ScreenStyle& style);
  ~PosixScreen() override;
  PosixScreen(const PosixScreen&) = delete;
  PosixScreen& operator=(const PosixScreen&) = delete;

  platform::ScreenMode Mode() override { return mode_; }
  // The terminal's size cannot be changed: only the mode number is taken;
  // the screen is cleared.
  void SetMode(const platform::ScreenMode& mode) override;
  platform::CursorPosition Cursor() override { return state_.cursor; }
  void SetCursor(platform::CursorPosition position) override;
  platform::CursorShape Shape() override { return state_.shape; }
  void SetShape(platform::CursorShape shape) override;
  void ScrollUp(int top, int bottom, int lines, std::uint8_t attribute) override;
  void WriteCells(int row, int column, const std::uint8_t* characters, std::size_t count,
                  std::uint8_t attribute) override;
  std::uint8_t AttributeAt(int row, int column) override;
  void Beep() override;

  std::uint8_t CharacterAt(int row, int column) const;
  // Takes the cursor position from the terminal (after a child program has
  // written to it, once the terminal is resumed) and draws the screen's
  // modes again. False when the terminal did not answer; the position stays
  // as it was.
  bool TakeOverTerminalCursor();
  // After the process was stopped and has continued: the scrolling region,
  // the cursor's visibility, shape and place, and the colours are drawn
  // again; the screen's text only when the terminal's cursor is not where
  // the screen left it (someone else wrote meanwhile). Run by the
  // terminal's continue action.
  void AfterContinue();

  // While held, the calls gather their output without writing it; the
  // holder flushes the terminal when its piece is complete.
  void HoldOutput() { held_ = true; }
  void ReleaseOutput() { held_ = false; }

 private:
  void EndOfCall();

  PosixTerminal& terminal_;
  platform::ScreenMode mode_;
  ScreenState state_;
  std::unique_ptr<ScreenRenderer> renderer_;
  bool held_ = false;
};

}  // namespace lopshear::posix
