/*
 * Starts the program in a forked child, directly or below strace, and leaves the caller free to
 * feed, signal and watch it while it runs. The constructor keeps the write end of the input pipe,
 * and Answer writes to it once and closes it. WaitWhileRunning and Wait reap the child and record
 * that in ended_ and status_, which the other methods consult so that a reaped process id is not
 * used again. The free functions at the end look into /proc and folders for what a running program
 * has open or has left behind.
 */
#include "tests/e2e/background_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/e2e/pty_session.h"

namespace lopshear::e2e {

namespace {

// The file's bytes, or none where it cannot be read: a process's entry in
// /proc can go between the open and the read (ESRCH), which a stream would
// throw for.
std::string ReadWhole(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // An error drops what was read so far, so the caller gets no half entry.
    if (got < 0) bytes.clear();
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return bytes;
}

// Puts strace's words before the program's own. With slowed_calls "rename,fsync" and delay_us
// 20000 the last strace word is inject=rename,fsync:delay_enter=20000. The -o file keeps the trace
// out of the program's standard error.
std::vector<std::string> Command(const BackgroundOptions& options, const std::string& trace) {
  std::vector<std::string> command;
  if (!options.slowed_calls.empty()) {
    command = {"/usr/bin/strace", "-f", "-qq", "-o", trace,
               "-e", "trace=" + options.slowed_calls,
               "-e", "inject=" + options.slowed_calls + ":delay_enter=" + std::to_string(options.delay_us)};
  }
  command.push_back(ProgramPath());
  for (const std::string& argument : options.arguments) command.push_back(argument);
  return command;
}

// In the child: a session of its own, the pipe as input, the files as
// output, the folder as the current one; then the program.
[[noreturn]] void StartChild(const BackgroundOptions& options, std::vector<std::string> command,
                             int input, const std::string& out, const std::string& err) {
  setsid();
  const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The copies made by dup2 survive execv, while the pipe's own descriptors are close-on-exec and
  // go. The program therefore holds no write end and sees end of input once the parent closes its
  // own.
  dup2(input, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  close(out_fd);
  close(err_fd);
  if (chdir(options.folder.c_str()) != 0) _exit(126);
  unsetenv("COMSPEC");
  unsetenv("LOPSHEAR_DRIVES");
  // The leak checker of a sanitized build cannot run under a tracer.
  if (!options.slowed_calls.empty()) setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  // putenv keeps the pointer it is given, so each entry needs a copy that lasts until execv.
  // Coming last, these entries win over the settings above.
  for (const std::string& entry : options.environment) putenv(strdup(entry.c_str()));
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

}  // namespace

BackgroundRun::BackgroundRun(BackgroundOptions options) : options_(std::move(options)) {
  traced_ = !options_.slowed_calls.empty();
  int pipe_ends[2];
  // Close-on-exec also keeps the write end out of programs started later, which would otherwise
  // hold this input open after Answer has closed it.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> command = Command(options_, files_.File("trace"));
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) StartChild(options_, command, pipe_ends[0], files_.File("out"), files_.File("err"));
  // Without a reader left in the parent, a write after the program is gone fails instead of
  // sitting in the pipe.
  close(pipe_ends[0]);
  input_ = pipe_ends[1];
  if (options_.answer_at_once) Answer(options_.answer);
}

BackgroundRun::~BackgroundRun() {
  if (input_ >= 0) close(input_);
  if (ended_) return;
  // The program goes before strace: it is found through its parent's id, which changes once strace
  // is dead, and it could run on without its tracer.
  const pid_t program = ProgramPid();
  if (program > 0) kill(program, SIGKILL);
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

// When traced, pid_ is strace and the program is its child. A found id is remembered; a 0 is not,
// so the next call looks again.
pid_t BackgroundRun::ProgramPid() const {
  if (ended_) return 0;
  if (!traced_) return pid_;
  if (program_ == 0) program_ = ChildOf(pid_);
  return program_;
}

// Works once, as the closed end is marked -1 and later calls return at once. Empty text gives the
// program just the end of its input.
void BackgroundRun::Answer(const std::string& text) {
  if (input_ < 0) return;
  // A program that is gone makes the write fail, not end the test; the
  // test's own handling of SIGPIPE, which its children inherit, is kept.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  [[maybe_unused]] const ssize_t written = write(input_, text.data(), text.size());
  sigaction(SIGPIPE, &previous, nullptr);
  close(input_);
  input_ = -1;
}

void BackgroundRun::Signal(int signal_number) {
  const pid_t program = ProgramPid();
  if (program > 0) kill(program, signal_number);
}

bool BackgroundRun::WaitWhileRunning(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ended_) return false;
    // The condition is asked before the child is reaped, so the process id still belongs to this
    // run while the condition looks at it.
    if (condition()) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

int BackgroundRun::Wait() {
  // A program still waiting for the end of its input would not exit, and waitpid would block with
  // it.
  if (input_ >= 0) Answer("");
  if (ended_) return status_;
  int status = 0;
  waitpid(pid_, &status, 0);
  ended_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

std::string BackgroundRun::Output() const { return ReadWhole(files_.File("out")); }
std::string BackgroundRun::Errors() const { return ReadWhole(files_.File("err")); }
std::string BackgroundRun::Trace() const { return ReadWhole(files_.File("trace")); }

// Tries an injection like the one Command builds, on a harmless program; 0 means that the shell
// found strace, and that strace took the options and could trace.
bool StraceWorks() {
  return std::system("strace -f -qq -o /dev/null -e inject=rename:delay_enter=1 true >/dev/null 2>&1") == 0;
}

std::vector<std::string> HiddenFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return names;
  while (const dirent* entry = readdir(directory)) {
    if (std::strncmp(entry->d_name, ".lopshear-", 10) == 0) names.emplace_back(entry->d_name);
  }
  closedir(directory);
  return names;
}

// Compares device and inode, not names, so a file opened through another path or a link still
// matches. After a rename over the path, it is the new file that is looked for.
bool HoldsOpen(pid_t pid, const std::string& path) {
  struct stat wanted {};
  if (stat(path.c_str(), &wanted) != 0) return false;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* directory = opendir(fds.c_str());
  if (directory == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(directory)) {
    struct stat open_file {};
    if (entry->d_name[0] == '.') continue;
    // A descriptor closed since readdir makes stat fail and is passed over.
    if (stat((fds + "/" + entry->d_name).c_str(), &open_file) == 0 && open_file.st_dev == wanted.st_dev &&
        open_file.st_ino == wanted.st_ino)
      found = true;
  }
  closedir(directory);
  return found;
}

pid_t ChildOf(pid_t parent) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  pid_t child = 0;
  while (const dirent* entry = readdir(proc)) {
    if (child != 0 || entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    const std::string stat = ReadWhole(std::string("/proc/") + entry->d_name + "/stat");
    // The process name stands in parentheses and may hold some itself, hence the last one. In "42
    // (a) b) S 7" the number 7 begins 4 characters after it. A process that has gone reads as
    // empty and is skipped.
    const std::size_t name_end = stat.rfind(')');  // then " STATE PPID"
    if (name_end == std::string::npos || name_end + 4 >= stat.size()) continue;
    if (std::atoi(stat.c_str() + name_end + 4) == parent) child = std::atoi(entry->d_name);
  }
  closedir(proc);
  return child;
}

}  // namespace lopshear::e2e
