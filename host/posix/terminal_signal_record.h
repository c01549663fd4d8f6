// The record of the terminal that the signal handlers and exit() read: the
// modes as found, for the run and for a child program, the sequences that
// hand the terminal back and take it again, and which of these is in force.
// It is plain data, and the handlers that use it are async-signal-safe:
// every signal whose default action ends the process puts the terminal back
// first; a stop puts it back and, on continuing, takes it again and marks
// the continue for the program's own flow. One terminal at a time is
// recorded (the one a run holds).
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <string_view>

namespace lopshear::posix {

// Raw mode for the run: keys as bytes, Ctrl-C included, no output processing.
termios RawModes(const termios& found);
// While a child program runs: input stays raw and unechoed, output is
// processed as the terminal was found.
termios ChildModes(const termios& found);
void SetModes(int fd, const termios& modes);
// Writes all the bytes; errors are ignored (a terminal that went away).
void WriteAll(int fd, const char* bytes, std::size_t count);

// Keeps the handlers away while the record changes. Taking the terminal
// leaves SIGTTOU and SIGTTIN through, so that a run started in the
// background stops instead of taking the terminal from the shell; leaving
// it holds them too, so that a run sent to the background still restores
// its terminal.
enum class Holding { kTaking, kLeaving };
class SignalsHeld {
 public:
  explicit SignalsHeld(Holding holding);
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

namespace signal_record {

// The handlers, installed for the first terminal in raw mode and removed
// with the last one; exit() puts the recorded terminal back.
void InstallGuards();
void RemoveGuards();

// Whether the record is this descriptor's.
bool Holds(int fd);
// Where the cursor is to be put before the leave sequence, while a move
// there is not yet written (rows and columns from 1 to 65535); forgotten
// once it is.
void SetHandBackCursor(int row, int column);
void ForgetHandBackCursor();
// Records the terminal and puts it in raw mode (signals held meanwhile).
void TakeRaw(int fd, const termios& found);
// Puts the recorded terminal back as it was found and lets go of it.
void LetGo();
// A child program has the terminal: the leave sequence, then the child's modes.
void HandToChild();
// The recorded leave sequence, to a terminal that is not the recorded one.
void WriteLeaveSequence(int fd);
// Whether the process has continued since the last call; clears the mark.
bool TakeContinued();
// The mark, without clearing it.
bool Continued();
void ForgetContinued();
// Empties both sequences (an earlier terminal's screen is not this one's).
void ClearSequences();
// Sequences longer than the record holds are cut (127 and 63 bytes).
void SetLeaveSequence(std::string_view bytes);
void SetReturnSequence(std::string_view bytes);

}  // namespace signal_record
}  // namespace lopshear::posix
