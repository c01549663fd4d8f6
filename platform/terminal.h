// The controlling terminal: opened at start, in raw mode for the whole run
// (keys arrive as bytes, Ctrl-C included), and put back as it was found on
// every way out: the end of the run, the destructor, exit(), and the
// signals that end a process from outside. A child program gets it back in
// its ordinary mode around its run (Suspend, Resume).
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace lopshear::platform {

struct TerminalSize {
  int columns = 80;
  int rows = 25;
};

class Terminal {
 public:
  // Opens /dev/tty; with no controlling terminal the object is absent.
  Terminal();
  // Takes over an open descriptor (closed at the end). A terminal goes into
  // raw mode as /dev/tty would; any other descriptor (a pipe) is only
  // written to and read from.
  explicit Terminal(int fd);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Present() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // Raw mode is in force now.
  bool Raw() const { return raw_; }
  // Columns and rows of the window; 80 x 25 when the terminal does not say.
  TerminalSize Size() const;

  // Writes all the bytes; errors are ignored (a terminal that went away).
  void Write(std::string_view bytes);
  // Waits up to timeout_ms (negative: without limit) for input and reads up
  // to count bytes, bytes put back first. Returns the count, 0 when nothing
  // came in time, -1 at the end of input (hang-up, error, absent terminal).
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
  // child program), before its modes are put back: the screen's owner uses
  // it to reset colours, scrolling region and cursor. At most 127 bytes.
  void SetLeaveSequence(std::string_view bytes);

  // The terminal as it was found, for a child program; and raw mode again
  // afterwards, when the resume actions run (the screen redraws its state).
  void Suspend();
  void Resume();
  void AddResumeAction(std::function<void()> action);

  // Puts the terminal back as it was found, for good. Safe to call twice.
  void Restore();

 private:
  void Open(int fd);
  void EnterRaw();
  void Leave();

  int fd_ = -1;
  bool is_tty_ = false;
  bool raw_ = false;
  bool restored_ = false;
  termios saved_{};
  std::vector<std::uint8_t> put_back_;
  std::vector<std::function<void()>> resume_actions_;
};

}  // namespace lopshear::platform
