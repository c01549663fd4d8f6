#include "host/posix/posix_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "host/posix/posix_folder_lister.h"
#include "host/posix/posix_terms.h"
#include "platform/dos_path_resolver.h"

extern char** environ;

namespace lopshear::posix {

namespace dos_error = platform::dos_error;
using platform::HostCause;

namespace {

// Undoes the preparation for a child however Execute leaves.
class ChildScope {
 public:
  ChildScope(const std::function<void()>& before, const std::function<void()>& after)
      : after_(after) {
    std::fflush(nullptr);
    if (before) before();
    // While the child runs, a break typed at the terminal is the child's
    // business, as system(3) arranges it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_interrupt_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~ChildScope() {
    sigaction(SIGINT, &old_interrupt_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
    if (after_) after_();
  }
  ChildScope(const ChildScope&) = delete;
  ChildScope& operator=(const ChildScope&) = delete;

 private:
  const std::function<void()>& after_;
  struct sigaction old_interrupt_ {};
  struct sigaction old_quit_ {};
};

int ExecError(int host_errno) {
  switch (host_errno) {
    case ENOENT: return dos_error::kFileNotFound;
    case ENOTDIR: return dos_error::kPathNotFound;
    case ENOEXEC: return dos_error::kBadFormat;
    case ENOMEM:
    case E2BIG:
    case EAGAIN: return dos_error::kInsufficientMemory;
    default: return dos_error::kAccessDenied;
  }
}

// What to do when the interpreter is missing: the bundled one lives in the
// folder of drive Z:.
std::string InterpreterRemedy(const std::string& program) {
  if (program.size() >= 2 && (program[0] == 'Z' || program[0] == 'z') && program[1] == ':') {
    return "the bundled interpreter is not in its folder; see LOPSHEAR_COMMAND_DIR";
  }
  return "check COMSPEC";
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// What the child needs to start the interpreter, made before the fork.
struct ChildStart {
  const char* path;
  char* const* arguments;
  char* const* environment;
  int report_fd;
  pid_t parent;
};

// The child, a copy of the parent made with every signal blocked (the
// parent's handlers must not run here), makes only async-signal-safe calls:
// it puts every caught signal back to its default action, as exec would,
// and only then lets signals in and starts the interpreter.
[[noreturn]] void RunInChild(const ChildStart& start) {
#ifdef __linux__
  // The interpreter dies with the program, also when the program is killed.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
  if (getppid() != start.parent) _exit(127);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) != 0) continue;
    const bool caught = current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
    if (caught || number == SIGINT || number == SIGQUIT) sigaction(number, &standard, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(start.path, start.arguments, start.environment);
  const int failure = errno;
  [[maybe_unused]] ssize_t ignored = write(start.report_fd, &failure, sizeof failure);
  _exit(127);
}

// Starts the child with a plain fork, so that it shares no memory with the
// program. A spawn has no attribute for the child's death with the
// program, which must be asked for in the child itself.
pid_t StartChild(const ChildStart& start) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &before);
  const pid_t child = fork();
  if (child == 0) RunInChild(start);
  const int failure = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = failure;
  return child;
}

}  // namespace

PosixProcess::PosixProcess(int argc, char** argv, const PosixDriveMap& drives,
                           std::function<void()> before_child, std::function<void()> after_child)
    : drives_(drives),
      before_child_(std::move(before_child)),
      after_child_(std::move(after_child)) {
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail_ += ' ';
    tail_ += argv[i];
  }
  tail_ += '\r';
  bool has_comspec = false;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    environment_.emplace_back(*entry);
    if (environment_.back().rfind("COMSPEC=", 0) == 0) has_comspec = true;
  }
  if (!has_comspec) environment_.emplace_back("COMSPEC=Z:\\COMMAND.COM");
}

std::vector<std::string> PosixProcess::TailArguments(const std::string& command_tail) {
  std::string text;
  if (!command_tail.empty()) {
    const std::size_t length = static_cast<unsigned char>(command_tail[0]);
    text = command_tail.substr(1, length);
    text = text.substr(0, text.find('\r'));
  }
  std::vector<std::string> arguments;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) arguments.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) arguments.push_back(word);
  return arguments;
}

int PosixProcess::Execute(const std::string& program, const std::string& command_tail,
                         const std::vector<std::string>& environment) {
  cause_ = HostCause{};
  PosixFolderLister lister;
  const platform::DosPathResolver resolver(drives_, lister);
  const platform::ResolvedPath where = resolver.Resolve(program);
  if (where.drive_not_ready || where.host_error != 0 || where.error != 0 || !where.found()) {
    const std::string tried = where.host_file.empty() ? program : where.host_file;
    cause_ = HostCause{tried, "no such program for DOS", InterpreterRemedy(program)};
  }
  if (where.drive_not_ready) return dos_error::kPathNotFound;
  if (where.host_error != 0) return ExecError(where.host_error);
  if (where.error != 0) return where.error;
  if (!where.found()) return dos_error::kFileNotFound;

  const std::string& host_path = where.host_file;
  struct stat info {};
  if (stat(host_path.c_str(), &info) != 0) return ExecError(errno);
  if (!S_ISREG(info.st_mode)) {
    cause_ = HostCause{host_path, "not a regular file", {}};
    return dos_error::kAccessDenied;
  }

  std::vector<std::string> arguments{host_path};
  for (auto& argument : TailArguments(command_tail)) arguments.push_back(std::move(argument));
  return RunChild(host_path, arguments, environment);
}

int PosixProcess::RunChild(const std::string& host_path, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment) {
  std::vector<std::string> argument_texts = arguments;
  std::vector<std::string> environment_texts = environment;
  const std::vector<char*> argv = Pointers(argument_texts);
  const std::vector<char*> envp = Pointers(environment_texts);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    // No free handle for the pipe is no lack of memory.
    const int failure = errno;
    cause_ = HostCause{host_path, std::strerror(failure), {}};
    return failure == ENOMEM ? dos_error::kInsufficientMemory : dos_error::kAccessDenied;
  }

  ChildScope scope(before_child_, after_child_);
  ChildStart start{host_path.c_str(), argv.data(), envp.data(), report[1], getpid()};
  const pid_t child = StartChild(start);
  if (child < 0) {
    const int failure = errno;
    close(report[0]);
    close(report[1]);
    cause_ = HostCause{host_path, std::strerror(failure), {}};
    return dos_error::kInsufficientMemory;
  }

  close(report[1]);
  int exec_failure = 0;
  ssize_t n;
  do {
    n = read(report[0], &exec_failure, sizeof exec_failure);
  } while (n < 0 && errno == EINTR);
  close(report[0]);

  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(sizeof exec_failure)) {
    cause_ = HostCause{host_path, std::strerror(exec_failure), {}};
    return ExecError(exec_failure);
  }

  last_signal_ = 0;
  if (WIFEXITED(status)) {
    last_exit_status_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    last_exit_status_ = 128 + WTERMSIG(status);
    last_signal_ = WTERMSIG(status);
  }
  return dos_error::kNone;
}

std::string PosixProcess::LastProgramEnd() {
  if (last_signal_ == 0) return {};
  const char* name = strsignal(last_signal_);
  return "ended by signal " + std::to_string(last_signal_) +
         (name != nullptr ? std::string(" (") + name + ")" : "");
}

}  // namespace lopshear::posix

namespace lopshear::platform {

HostTerms ThisHostTerms() { return posix::PosixTerms(); }

CalendarDay ThisHostLocalDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace lopshear::platform
