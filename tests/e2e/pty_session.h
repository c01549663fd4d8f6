// The built program run in a pseudo-terminal, its output read back through a
// terminal emulator, keys sent as a terminal sends them.
#pragma once

#include <termios.h>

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
  std::string term = "xterm-256color";   // empty: TERM unset
  std::string program;                   // empty: the built lopshear
  // Standard input from a pipe that the test fills (SendInput), not the
  // terminal.
  bool input_pipe = false;
  // Standard output into a pipe that the test reads (ReadOutput), or into
  // the file of this path, not the terminal.
  bool output_pipe = false;
  std::string output_file;
  // The program runs as a shell's job: in a process group of its own, in
  // the foreground, below a process that waits for it. Only then does a
  // stop signal stop it (the group of a session leader is orphaned, and
  // the kernel stops no orphaned group).
  bool job = false;
  // False: the program has a session of its own and no controlling
  // terminal, while its standard streams are still on the terminal, as a
  // command started as another user can be.
  bool controlling_terminal = true;
};

class PtySession {
 public:
  explicit PtySession(const SessionOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void Send(std::string_view bytes);
  // Into the standard input pipe (input_pipe), and its end.
  void SendInput(std::string_view bytes);
  void CloseInput();
  // What came out of the standard output pipe (output_pipe) so far, read
  // until it holds the text or time runs out.
  const std::string& ReadOutput(std::string_view until, int timeout_ms = 10000);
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
  // To the program (not to the process that waits for a job).
  void Signal(int signal_number);
  // The program's state as /proc tells it: 'T' stopped, 'S' sleeping ...;
  // 0 when it is gone.
  char ProgramState() const;
  // Waits until the program is stopped (or no longer stopped).
  bool WaitForStopped(bool stopped, int timeout_ms = 10000);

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
  // Whether every mode of the terminal is as it was before the program
  // started (what `stty -g` shows).
  bool TerminalAsFound();
  // The terminal's modes now.
  termios Modes();
  int pid() const { return program_pid_; }

 private:
  bool Pump(int timeout_ms);

 public:
  // The emulator's property callback (cursor visibility and shape).
  static int OnTermProp(int prop, void* value, void* user);

 private:

  int master_ = -1;
  int pid_ = -1;          // the child of the test: the program, or the job's shell
  int program_pid_ = -1;  // the program
  int input_ = -1;        // the write end of the standard input pipe
  int output_ = -1;       // the read end of the standard output pipe
  std::string output_bytes_;
  termios found_{};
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
// Whether a user other than the build's owner can reach the program: every
// folder above it lets others pass (a build under a private folder does not).
bool ProgramReachableByOthers();

}  // namespace lopshear::e2e
