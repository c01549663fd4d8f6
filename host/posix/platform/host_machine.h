// The machine on a POSIX host: the controlling terminal as screen and
// keyboard, host directories as drives, child processes for Execute.
#pragma once

#include <memory>

#include "platform/machine.h"

namespace lopshear::posix {
class PosixTerminal;
class PosixScreen;
class PosixKeyboard;
class PosixStreams;
}  // namespace lopshear::posix

namespace lopshear::platform {

class DriveMap;
class HostFiles;
class HostProcess;

class HostMachine : public Machine {
 public:
  // argc/argv of main; the environment is the process's own.
  HostMachine(int argc, char** argv);
  ~HostMachine() override;

  Files& files() override;
  Screen& screen() override;
  Keyboard& keyboard() override;
  StandardStreams& streams() override;
  Process& process() override;

 private:
  std::unique_ptr<DriveMap> drives_;
  std::unique_ptr<posix::PosixTerminal> terminal_;
  std::unique_ptr<posix::PosixScreen> screen_;
  std::unique_ptr<posix::PosixKeyboard> keyboard_;
  std::unique_ptr<posix::PosixStreams> streams_;
  std::unique_ptr<HostFiles> files_;
  std::unique_ptr<HostProcess> process_;
};

}  // namespace lopshear::platform
