#include "host/windows/windows_machine.h"

#include "host/windows/windows_console.h"
#include "host/windows/windows_files.h"
#include "host/windows/windows_keyboard.h"
#include "host/windows/windows_process.h"
#include "host/windows/windows_screen.h"
#include "host/windows/windows_streams.h"

namespace lopshear::windows {

WindowsMachine::WindowsMachine(int, char**)
    : console_(std::make_unique<WindowsConsole>()),
      screen_(std::make_unique<WindowsScreen>(console_->Output())),
      keyboard_(std::make_unique<WindowsKeyboard>(*console_)),
      streams_(std::make_unique<WindowsStreams>(*screen_)),
      files_(std::make_unique<WindowsFiles>()) {
  // A child program gets the console's modes back, while keys typed
  // meanwhile wait in the console's buffer for the prompt; afterwards the
  // screen takes the cursor over from where the child left it.
  process_ = std::make_unique<WindowsProcess>(
      [this] { console_->Suspend(); },
      [this] {
        console_->Resume();
        screen_->TakeOverCursor();
      });
}

// The run's screen has ended: the console's modes are put back, and then
// the lines held for standard error, when it is the console, are written
// below what the screen shows.
WindowsMachine::~WindowsMachine() {
  console_->Restore();
  streams_->WriteHeldErrorLines();
}

platform::Files& WindowsMachine::files() { return *files_; }
platform::Screen& WindowsMachine::screen() { return *screen_; }
platform::Keyboard& WindowsMachine::keyboard() { return *keyboard_; }
platform::StandardStreams& WindowsMachine::streams() { return *streams_; }
platform::Process& WindowsMachine::process() { return *process_; }

}  // namespace lopshear::windows
