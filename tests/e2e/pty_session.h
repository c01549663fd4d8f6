// The built program run in a pseudo-terminal, its output read back through a
// terminal emulator, keys sent as a terminal sends them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/sim/scratch_directory.h"

struct VTerm;
struct VTermScreen;

namespace lopshear::e2e {

struct SessionOptions {
  std::vector<std::string> arguments;    // after the program name
  std::string directory;                 // working directory of the program
  std::vector<std::string> environment;  // extra "NAME=value" entries
  int rows = 25;
  int columns = 80;
  std::string term = "xterm-256color";
  std::string program;                   // empty: the built lopshear
};

class PtySession {
 public:
  explicit PtySession(const SessionOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void Send(std::string_view bytes);
  // Reads output until the screen shows the text somewhere (or time runs out).
  bool WaitForText(std::string_view text, int timeout_ms = 30000);
  // Reads output until the program has written nothing for quiet_ms.
  void Settle(int quiet_ms = 300);
  // Waits for the program to end; its exit status, 128 + signal when a
  // signal ended it, -1 when it is still running after the timeout.
  int WaitForExit(int timeout_ms = 20000);
  // Answers the key wait at the end of a run: keys typed before the wait
  // starts are discarded, so a key is sent again until the program ends.
  int PressKeyUntilExit(int timeout_ms = 20000);
  void Signal(int signal_number);

  std::string Row(int row);              // from 1, trailing blanks removed
  std::string ScreenText();              // all rows, one per line
  // The foreground of a cell as a palette index 0-15, -1 for the default.
  int Foreground(int row, int column);
  int CursorRow();
  int CursorColumn();
  bool CursorVisible() const { return cursor_visible_; }
  int CursorShape() const { return cursor_shape_; }
  // Every byte the program wrote to the terminal.
  const std::string& raw_output() const { return raw_; }
  // Whether the terminal was put back: the line discipline's echo and
  // canonical mode as the program found them.
  bool TerminalRestored();
  int pid() const { return pid_; }

 private:
  bool Pump(int timeout_ms);

 public:
  // The emulator's property callback (cursor visibility and shape).
  static int OnTermProp(int prop, void* value, void* user);

 private:

  int master_ = -1;
  int pid_ = -1;
  int status_ = -1;
  bool exited_ = false;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string raw_;
  bool cursor_visible_ = true;
  int cursor_shape_ = 0;
};

using sim::ScratchDirectory;

// The built program.
std::string ProgramPath();

}  // namespace lopshear::e2e
