// The interpreter on a POSIX host: the drives of LOPSHEAR_DRIVES (drive Z:
// the interpreter's own folder) and the host's own copying of file data.
#include <csignal>

#include "command/interpreter_host.h"
#include "host/posix/posix_drive_map.h"
#include "host/posix/posix_files.h"
#include "host/posix/posix_interpreter_location.h"

namespace lopshear::command {

namespace {

class PosixInterpreterHost : public InterpreterHost {
 public:
  PosixInterpreterHost(int argc, char** argv)
      : tail_(JoinedArguments(argc, argv)),
        drives_(posix::PosixDriveMap::FromEnvironment(
            posix::ExecutableDirectory(argc > 0 ? argv[0] : nullptr))),
        files_(drives_) {}

  std::string CommandTail() override { return tail_; }
  platform::Files& files() override { return files_; }
  int CopyData(platform::Handle from, platform::Handle to, std::uint64_t& done) override {
    return files_.CopyFile(from, to, done);
  }

 private:
  static std::string JoinedArguments(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
      if (i > 1) tail += ' ';
      tail += argv[i];
    }
    return tail;
  }

  std::string tail_;
  posix::PosixDriveMap drives_;
  posix::PosixFiles files_;
};

}  // namespace

std::unique_ptr<InterpreterHost> StartInterpreterHost(int argc, char** argv) {
  // A reader that has gone away makes a failed write, not a killed copy.
  std::signal(SIGPIPE, SIG_IGN);
  return std::make_unique<PosixInterpreterHost>(argc, argv);
}

}  // namespace lopshear::command
