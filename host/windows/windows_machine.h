// The machine on a Windows host: the console as screen and keyboard,
// Windows's drives and files, child processes for Execute.
#pragma once

#include <memory>

#include "platform/machine.h"

namespace lopshear::windows {

class WindowsConsole;
class WindowsScreen;
class WindowsKeyboard;
class WindowsStreams;
class WindowsFiles;
class WindowsProcess;

class WindowsMachine : public platform::Machine {
 public:
  // argc/argv of main (Windows's own command line is read instead).
  WindowsMachine(int argc, char** argv);
  ~WindowsMachine() override;

  platform::Files& files() override;
  platform::Screen& screen() override;
  platform::Keyboard& keyboard() override;
  platform::StandardStreams& streams() override;
  platform::Process& process() override;

 private:
  std::unique_ptr<WindowsConsole> console_;
  std::unique_ptr<WindowsScreen> screen_;
  std::unique_ptr<WindowsKeyboard> keyboard_;
  std::unique_ptr<WindowsStreams> streams_;
  std::unique_ptr<WindowsFiles> files_;
  std::unique_ptr<WindowsProcess> process_;
};

}  // namespace lopshear::windows
