// What the interpreter prints: collected while the command runs, then
// written to standard output or to the file the command line names.
#pragma once

#include <string>

#include "platform/machine.h"

namespace lopshear::command {

class Output {
 public:
  explicit Output(platform::Files& files) : files_(files) {}
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Opens the target before the command runs, as a redirection does: a DOS
  // name ("nul", "C:\LOG.TXT"); without a call the text goes to standard
  // output. False when the target cannot be made.
  bool Redirect(const std::string& target, bool append);

  // A line, ended by carriage return and line feed.
  void Line(const std::string& text) { text_ += text + "\r\n"; }
  const std::string& text() const { return text_; }

  // Writes the collected text; false when it could not be written.
  bool Deliver();

 private:
  platform::Files& files_;
  bool redirected_ = false;
  platform::Handle handle_ = 0;
  std::string text_;
};

}  // namespace lopshear::command
