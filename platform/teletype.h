// Teletype output on a screen, as the video BIOS does it for the console
// device: a printable byte goes into the cell at the cursor with the
// attribute the cell already has and the cursor moves on (to the next row
// after the last column); carriage return, line feed, backspace and bell
// act. The whole screen scrolls when the cursor would leave its last row.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace lopshear::platform {

class Teletype {
 public:
  explicit Teletype(Screen& screen) : screen_(screen) {}

  void Put(std::uint8_t byte);

 private:
  void NextRow(CursorPosition cursor);

  Screen& screen_;
};

}  // namespace lopshear::platform
