// The PC keyboard on the Windows console: key presses from ReadConsoleInputW
// as (character, scan code) pairs as the keyboard BIOS gives them. Ctrl-C
// is a key (processed input is off); Ctrl-Break, which Windows signals,
// arrives as character 0 with scan code 0. Keys typed while a child runs
// stay in the console's input buffer for the prompt.
#pragma once

#include <optional>

#include "host/windows/windows_console.h"
#include "platform/machine.h"

namespace lopshear::windows {

// The PC key of a console key press; nothing for a key the PC keyboard
// has no code for, a key release or a lone Shift, Ctrl or Alt.
std::optional<platform::Key> PcKeyOf(const KEY_EVENT_RECORD& event);

class WindowsKeyboard : public platform::Keyboard {
 public:
  explicit WindowsKeyboard(WindowsConsole& console) : console_(console) {}

  bool KeyWaiting() override;
  // With no keyboard at all it returns Ctrl-Break.
  platform::Key ReadKey() override;
  void DiscardTypedAhead() override;

 private:
  // The next key already in the console's buffer, taken from it.
  std::optional<platform::Key> TakeWaitingKey();

  WindowsConsole& console_;
  std::optional<platform::Key> ahead_;
};

}  // namespace lopshear::windows
