#include "host/posix/posix_machine.h"

#include "host/posix/posix_drive_map.h"
#include "host/posix/posix_files.h"
#include "host/posix/posix_interpreter_location.h"
#include "host/posix/posix_keyboard.h"
#include "host/posix/posix_process.h"
#include "host/posix/posix_screen.h"
#include "host/posix/posix_streams.h"
#include "host/posix/posix_terminal.h"

namespace lopshear::posix {

PosixMachine::PosixMachine(int argc, char** argv)
    : drives_(std::make_unique<PosixDriveMap>(PosixDriveMap::FromEnvironment(
          InterpreterDirectory(ExecutableDirectory(argc > 0 ? argv[0] : nullptr))))),
      terminal_(std::make_unique<PosixTerminal>()),
      screen_(std::make_unique<PosixScreen>(*terminal_)),
      keyboard_(std::make_unique<PosixKeyboard>(*terminal_)),
      streams_(std::make_unique<PosixStreams>(*screen_, *terminal_)),
      files_(std::make_unique<PosixFiles>(*drives_)) {
  // A child program gets the terminal's output processing back, while keys
  // typed meanwhile wait raw and unechoed for the prompt; afterwards the
  // screen takes the cursor over from where the child left it.
  process_ = std::make_unique<PosixProcess>(
      argc, argv, *drives_,
      [this] { terminal_->Suspend(); },
      [this] {
        terminal_->Resume();
        screen_->TakeOverTerminalCursor();
      });
}

// The run's screen has ended: the terminal is put back as it was found, and
// then the lines held for standard error, when it is the terminal, are
// written below what the screen shows.
PosixMachine::~PosixMachine() {
  terminal_->Restore();
  streams_->WriteHeldErrorLines();
}

platform::Files& PosixMachine::files() { return *files_; }
platform::Screen& PosixMachine::screen() { return *screen_; }
platform::Keyboard& PosixMachine::keyboard() { return *keyboard_; }
platform::StandardStreams& PosixMachine::streams() { return *streams_; }
platform::Process& PosixMachine::process() { return *process_; }

}  // namespace lopshear::posix
