// The machine on a Windows host: the console as screen and keyboard,
// Windows's drives and files, child processes for Execute. The entry
// includes this header by the name it has for every host.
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
}  // namespace lopshear::windows

namespace lopshear::platform {

class HostMachine : public Machine {
 public:
  // argc/argv of main (Windows's own command line is read instead).
  HostMachine(int argc, char** argv);
  ~HostMachine() override;

  Files& files() override;
  Screen& screen() override;
  Keyboard& keyboard() override;
  StandardStreams& streams() override;
  Process& process() override;

 private:
  std::unique_ptr<windows::WindowsConsole> console_;
  std::unique_ptr<windows::WindowsScreen> screen_;
  std::unique_ptr<windows::WindowsKeyboard> keyboard_;
  std::unique_ptr<windows::WindowsStreams> streams_;
  std::unique_ptr<windows::WindowsFiles> files_;
  std::unique_ptr<windows::WindowsProcess> process_;
};

}  // namespace lopshear::platform
