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
class PosixDriveMap;
class PosixFiles;
class PosixProcess;

class PosixMachine : public platform::Machine {
 public:
  // argc/argv of main; the environment is the process's own.
  PosixMachine(int argc, char** argv);
  ~PosixMachine() override;

  platform::Files& files() override;
  platform::Screen& screen() override;
  platform::Keyboard& keyboard() override;
  platform::StandardStreams& streams() override;
  platform::Process& process() override;

 private:
  std::unique_ptr<PosixDriveMap> drives_;
  std::unique_ptr<PosixTerminal> terminal_;
  std::unique_ptr<PosixScreen> screen_;
  std::unique_ptr<PosixKeyboard> keyboard_;
  std::unique_ptr<PosixStreams> streams_;
  std::unique_ptr<PosixFiles> files_;
  std::unique_ptr<PosixProcess> process_;
};

}  // namespace lopshear::posix
