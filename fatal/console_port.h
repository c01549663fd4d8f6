// What the program's lower folders need of the console: the screen lines of
// the backup and the trimming, and the hand-over of the screen to the
// command interpreter. The driver's console implements it.
#pragma once

#include <string_view>

namespace lopshear::fatal {

class ConsolePort {
 public:
  virtual ~ConsolePort() = default;

  virtual void PrintText(std::string_view text) = 0;
  virtual void PrintLine(std::string_view text) = 0;
  // Before a child program runs: the hardware cursor to the output position,
  // shown in its normal shape.
  virtual void BeforeChild() = 0;
  // After it: the output position taken over from where the child left the
  // cursor (a carriage return when that lies below the text window), the
  // cursor hidden again.
  virtual void AfterChild() = 0;
};

}  // namespace lopshear::fatal
