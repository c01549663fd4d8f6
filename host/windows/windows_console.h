// The console the program runs in: its input and output handles (CONIN$ and
// CONOUT$, whether or not standard input and output are redirected, as a
// PC's keyboard and screen are), the modes the run sets, and their return
// on every way out: a normal end, a console closing or a logoff, a crash.
// Ctrl-C is a key while the run holds the console; Ctrl-Break, which
// Windows always signals, and a Ctrl-C signalled all the same are noted
// for the keyboard to deliver.
#pragma once

#include <windows.h>

namespace lopshear::windows {

class WindowsConsole {
 public:
  // Opens the console and takes its input over; Present() is false when
  // the process has none.
  WindowsConsole();
  ~WindowsConsole();
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  bool Present() const { return output_ != INVALID_HANDLE_VALUE; }
  bool HasKeyboard() const { return input_ != INVALID_HANDLE_VALUE; }
  HANDLE Output() const { return output_; }
  HANDLE Input() const { return input_; }

  // The modes the console had, for a child program; and the run's back.
  void Suspend();
  void Resume();
  // The modes the console had, for good (the destructor does it too).
  void Restore();

  // Whether Ctrl-Break was pressed since the last call.
  static bool TakeBreak();
  // Whether Ctrl-C was signalled instead of typed since the last call.
  static bool TakeCtrlC();

 private:
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
};

}  // namespace lopshear::windows
