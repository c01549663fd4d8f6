#include "platform/host_machine.h"

#include "platform/drive_map.h"
#include "platform/host_files.h"
#include "platform/host_process.h"
#include "platform/interpreter_location.h"
#include "platform/posix_keyboard.h"
#include "platform/posix_screen.h"
#include "platform/posix_streams.h"
#include "platform/posix_terminal.h"

namespace lopshear::platform {

HostMachine::HostMachine(int argc, char** argv)
    : drives_(std::make_unique<DriveMap>(DriveMap::FromEnvironment(
          InterpreterDirectory(ExecutableDirectory(argc > 0 ? argv[0] : nullptr))))),
      terminal_(std::make_unique<posix::PosixTerminal>()),
      screen_(std::make_unique<posix::PosixScreen>(*terminal_)),
      keyboard_(std::make_unique<posix::PosixKeyboard>(*terminal_)),
      streams_(std::make_unique<posix::PosixStreams>(*screen_, *terminal_)),
      files_(std::make_unique<HostFiles>(*drives_)) {
  // A child program gets the terminal's output processing back, while keys
  // typed meanwhile wait raw and unechoed for the prompt; afterwards the
  // screen takes the cursor over from where the child left it.
  process_ = std::make_unique<HostProcess>(
      argc, argv, *drives_,
      [this] { terminal_->Suspend(); },
      [this] {
        terminal_->Resume();
        screen_->TakeOverTerminalCursor();
      });
}

HostMachine::~HostMachine() = default;

Files& HostMachine::files() { return *files_; }
Screen& HostMachine::screen() { return *screen_; }
Keyboard& HostMachine::keyboard() { return *keyboard_; }
StandardStreams& HostMachine::streams() { return *streams_; }
Process& HostMachine::process() { return *process_; }

}  // namespace lopshear::platform
