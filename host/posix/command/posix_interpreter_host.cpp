// The interpreter on a POSIX host: the drives of LOPSHEAR_DRIVES (drive Z:
// the interpreter's own folder) and the host's own copying of file data.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <csignal>
#include <stdexcept>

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
  // The source's permission bits, and as root its owner and group. The
  // owner's write bit stays, so that the next copy can replace this one
  // (DOS's COPY makes no read-only copies either).
  int GiveAccessOf(platform::Handle from, platform::Handle to) override {
    const int source = files_.HostDescriptor(from);
    const int target = files_.HostDescriptor(to);
    if (source < 0 || target < 0) return platform::dos_error::kNone;
    struct stat info {};
    if (fstat(source, &info) != 0) return platform::dos_error::kAccessDenied;
    if (geteuid() == 0 && fchown(target, info.st_uid, info.st_gid) != 0)
      return platform::dos_error::kAccessDenied;
    if (fchmod(target, (info.st_mode & 0777) | S_IWUSR) != 0) return platform::dos_error::kAccessDenied;
    return platform::dos_error::kNone;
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

// The program has its interpreter killed when it ends. A kill cannot be
// caught, and would leave the unfinished copy beside its target until the
// next run: the interpreter takes a termination instead, which removes the
// copy and then ends it all the same (unless termination is ignored here).
// Until the switch the kill is in force, so a program that ended before it
// has had its interpreter killed already.
void DieCatchablyWithTheProgram() {
#ifdef __linux__
  int death_signal = 0;
  if (prctl(PR_GET_PDEATHSIG, &death_signal) != 0 || death_signal != SIGKILL) return;
  struct sigaction termination {};
  if (sigaction(SIGTERM, nullptr, &termination) != 0 || termination.sa_handler == SIG_IGN) return;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
}

}  // namespace

std::unique_ptr<InterpreterHost> StartInterpreterHost(int argc, char** argv) {
  DieCatchablyWithTheProgram();
  // A reader that has gone away makes a failed write, not a killed copy.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return std::make_unique<PosixInterpreterHost>(argc, argv);
  } catch (const std::invalid_argument&) {
    return nullptr;  // drives that cannot be mapped: nothing is copied
  }
}

}  // namespace lopshear::command
