#include "platform/host_machine.h"

#include "host/windows/windows_console.h"
#include "host/windows/windows_files.h"
#include "host/windows/windows_keyboard.h"
#include "host/windows/windows_process.h"
#include "host/windows/windows_screen.h"
#include "host/windows/windows_streams.h"

namespace lopshear::platform {

HostMachine::HostMachine(int, char**)
    : console_(std::make_unique<windows::WindowsConsole>()),
      screen_(std::make_unique<windows::WindowsScreen>(console_->Output())),
      keyboard_(std::make_unique<windows::WindowsKeyboard>(*console_)),
      streams_(std::make_unique<windows::WindowsStreams>(*screen_)),
      files_(std::make_unique<windows::WindowsFiles>()) {
  // A child program gets the console's modes back, while keys typed
  // meanwhile wait in the console's buffer for the prompt; afterwards the
  // screen takes the cursor over from where the child left it.
  process_ = std::make_unique<windows::WindowsProcess>(
      [this] { console_->Suspend(); },
      [this] {
        console_->Resume();
        screen_->TakeOverCursor();
      });
}

HostMachine::~HostMachine() = default;

Files& HostMachine::files() { return *files_; }
Screen& HostMachine::screen() { return *screen_; }
Keyboard& HostMachine::keyboard() { return *keyboard_; }
StandardStreams& HostMachine::streams() { return *streams_; }
Process& HostMachine::process() { return *process_; }

}  // namespace lopshear::platform
