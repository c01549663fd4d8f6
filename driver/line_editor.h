// The line editor of the date prompt: reads and edits one answer from the
// keyboard (or redirected standard input) and shows it on the screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "driver/console.h"
#include "driver/editor_keys.h"
#include "driver/key_source.h"
#include "fatal/termination.h"

namespace lopshear::driver {

class LineEditor {
 public:
  static constexpr std::size_t kMaxAnswer = 255;
  // Typed-ahead characters entered and drawn together.
  static constexpr std::size_t kMaxGroup = 16;

  // on_screen: whether the answer is shown on the screen while it is read.
  LineEditor(Console& console, fatal::Termination& termination, KeySource& keys, bool on_screen);

  // Reads one answer up to its Enter and leaves the console's screen
  // position behind the answer. Ends the run instead through BreakRun on
  // Ctrl-C or Ctrl-Break, and through FatalError with "Input past end of
  // file" when the input ends first.
  std::string ReadAnswer();

 private:
  void Begin();
  // Acts on a key other than a character to enter; true when it accepts.
  bool Act(EditorAction action);
  void AddToGroup(char character);
  void EnterGroup();
  void Enter(std::string_view characters, bool enter_what_fits = false);
  void EraseRange(std::size_t from, std::size_t count);
  void MoveTo(std::size_t position) { position_ = position; }
  std::size_t WordLeft() const;
  std::size_t WordRight() const;

  // Drawing on the screen.
  void Draw(std::size_t from, std::size_t old_length);
  platform::CursorPosition CellOf(std::size_t index);
  void ShowCursor();
  void MoveBehindAnswer();
  [[noreturn]] void Break();

  Console& console_;
  fatal::Termination& termination_;
  KeySource& keys_;
  bool on_screen_;
  std::string answer_;
  std::size_t position_ = 0;
  bool insert_ = false;
  std::string pending_;
  int start_row_ = 1;
  int start_column_ = 1;
  bool cursor_shown_ = false;
};

}  // namespace lopshear::driver
