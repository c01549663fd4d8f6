// The operator's lines on the host's standard error (descriptor 2). They are
// written whatever standard error is: a file or pipe of its own, the file
// that standard output goes to (after what standard output has been given),
// or the terminal that is the screen. On the screen a line would be drawn
// into the run's screen and lost in raw mode, so there it is held and
// written once the terminal has been put back. A descriptor 2 that was not
// open as the process started is no standard error (the program's own
// files may have taken it): nothing is written to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lopshear::posix {

class ErrorStream {
 public:
  // Writes the line and a line feed now. Write errors are ignored.
  void Write(std::string_view line);
  // Keeps the line for WriteHeld, while standard error is the screen.
  void Hold(std::string_view line);
  // Writes the held lines, for after the terminal has been put back; when
  // the screen's output does not stand at the start of a row, a line feed
  // first, so that they stand below it.
  void WriteHeld(bool at_row_start);

 private:
  std::vector<std::string> held_;
};

}  // namespace lopshear::posix
