// The controlling terminal: opened at start, in raw mode for the whole run
// (keys arrive as bytes, Ctrl-C included), and put back as it was found on
// every way out: the end of the run, the destructor, exit(), and every
// signal whose default action ends the process (the signal record does
// those). A stop signal puts it back and then stops; on continuing raw mode
// is taken again and the continue action lets the screen put its own state
// back. A child program gets the terminal's output processing back around
// its run, while input stays raw and unechoed (Suspend, Resume), so that
// keys typed meanwhile wait unchanged for the program, as in a PC's
// keyboard buffer.
//
// Output is gathered and goes out in one write when its writer says so
// (Flush), and always before the run waits: before a read, a cursor query,
// a discard of typed-ahead keys, a child program and the hand-back. Output that others hold back for
// another descriptor (standard output) is flushed at the same moments.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lopshear::posix {

struct TerminalSize {
  int columns = 80;
  int rows = 25;
};

class PosixTerminal {
 public:
  // Opens the terminal that is the screen and keyboard: /dev/tty or, with
  // no controlling terminal, the one the standard streams are on (see
  // posix_terminal_check.h); with neither the object is absent.
  PosixTerminal();
  // Takes over an open descriptor (closed at the end). A terminal goes into
  // raw mode as /dev/tty would; any other descriptor (a pipe) is only
  // written to and read from.
  explicit PosixTerminal(int fd);
  ~PosixTerminal();
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  bool Present() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // Raw mode is in force now (not while a child program has the terminal).
  bool Raw() const { return raw_; }
  // A child program has the terminal (between Suspend and Resume).
  bool Suspended() const { return suspended_; }
  // Columns and rows of the window; 80 x 25 when the terminal does not say.
  TerminalSize Size() const;

  // Adds bytes to the output gathered for the next flush.
  void Gather(std::string_view bytes) { gathered_ += bytes; }
  // Writes what was gathered, in one piece; errors are ignored (a terminal
  // that went away).
  void Flush();
  // Gathers the bytes and flushes.
  void Write(std::string_view bytes);
  // The gathered output ends with a move of the cursor to this cell: should
  // the terminal be handed back before it is flushed (a signal), the cursor
  // is put there first, as if it had been.
  void NoteCursorMove(int row, int column);
  // What is flushed with the terminal before every wait: output held back
  // for other descriptors. The key identifies the action for removal.
  void AddFlushBeforeWait(const void* key, std::function<void()> flush);
  void RemoveFlushBeforeWait(const void* key);
  // Flushes the terminal and everything added above.
  void FlushBeforeWait();

  // Waits up to timeout_ms (negative: without limit) for input and reads up
  // to count bytes, bytes put back first. Returns the count, 0 when nothing
  // came in time, -1 at the end of input (hang-up, error, absent terminal).
  // A continue after a stop during the wait runs the continue action.
  long Read(std::uint8_t* buffer, std::size_t count, int timeout_ms);
  // Input can be read without waiting (a byte, or the end of input).
  bool InputReady();
  // Drops what was typed and not yet read.
  void DiscardInput();

  // Asks the terminal where its cursor is (rows and columns from 1). Bytes
  // that arrive meanwhile and are not the answer are kept for Read. False
  // when no answer came within the wait.
  bool QueryCursor(int& row, int& column, int timeout_ms);

  // Bytes written whenever the terminal is handed back (end of run, signal,
  // stop, child program), before its modes are put back: the screen's owner
  // uses it to reset colours, scrolling region and cursor. At most 127 bytes.
  void SetLeaveSequence(std::string_view bytes);

  // Bytes written when the run takes the terminal again after a stop, at
  // once (from the signal handler): the screen's owner keeps there what it
  // needs back before anything else is drawn (scrolling region, the cursor
  // shown or hidden). At most 63 bytes.
  void SetReturnSequence(std::string_view bytes);

  // Hands the terminal to a child program: the leave sequence, and output
  // processing as it was found; input stays raw and unechoed. Resume takes
  // raw mode again and runs the resume actions (the screen redraws its
  // state).
  void Suspend();
  void Resume();
  void AddResumeAction(std::function<void()> action);

  // What runs once the process has continued after a stop (or a SIGCONT
  // from outside), in the program's own flow rather than in the signal
  // handler: raw mode is in force again by then, and the action puts back
  // what the leave sequence changed. One action; an empty one removes it.
  void SetContinueAction(std::function<void()> action);
  // Runs the continue action if the process has continued since the last
  // check. The screen calls it before it draws; Read and InputReady call it
  // themselves.
  void CheckContinued();

  // Puts the terminal back as it was found, for good. Safe to call twice.
  void Restore();

 private:
  struct FlushAction {
    const void* key;
    std::function<void()> flush;
  };

  void Open(int fd);
  void EnterRaw();
  void Leave();
  bool Recorded() const;

  int fd_ = -1;
  bool is_tty_ = false;
  bool raw_ = false;
  bool suspended_ = false;
  bool restored_ = false;
  termios saved_{};
  std::string gathered_;
  bool cursor_move_noted_ = false;
  std::vector<FlushAction> flush_before_wait_;
  std::vector<std::uint8_t> put_back_;
  std::vector<std::function<void()>> resume_actions_;
  std::function<void()> continue_action_;
};

}  // namespace lopshear::posix
