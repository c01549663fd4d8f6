/*
 * Runs a program in a forked child, feeds its input and collects both its outputs. RunInFolder
 * fills in the options for RunBatch, which makes three pipes and forks; in the child, ChildSetUp
 * arranges session, folder, environment and limits before execv. The parent moves the bytes in one
 * poll loop and collects the exit status after it.
 */
#include "tests/e2e/batch_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/e2e/pty_session.h"

namespace lopshear::e2e {

namespace {

void ChildSetUp(const BatchOptions& options, int in, int out, int err) {
  setsid();  // no controlling terminal, as a job started by cron
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
  // Names are removed before entries are added, so a name in both lists ends up with the given
  // value.
  for (const std::string& name : options.unset) unsetenv(name.c_str());
  for (const std::string& entry : options.environment) putenv(strdup(entry.c_str()));
  if (options.file_size_limit >= 0) {
    // Soft and hard limit are equal, so a program without privileges cannot raise it again.
    const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                       static_cast<rlim_t>(options.file_size_limit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  if (options.address_space_limit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                       static_cast<rlim_t>(options.address_space_limit)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  }
}

}  // namespace

BatchResult RunBatch(const BatchOptions& options) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  const std::string program = options.program.empty() ? ProgramPath() : options.program;
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ChildSetUp(options, in[0], out[1], err[1]);
    // A write end of the input left open here would keep the program from ever seeing the end of
    // its input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : options.arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent drops the child's ends too: while it held a write end of an output pipe, read would
  // not report the end and the loop would not finish.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A program that stops reading its input does not end the test; the
  // handling is put back afterwards, as later children inherit it.
  const auto previous_pipe_handling = signal(SIGPIPE, SIG_IGN);
  std::size_t sent = 0;
  if (options.input.empty()) {
    close(in[1]);
    // poll passes over a negative descriptor, so -1 takes the input out of the loop.
    in[1] = -1;
  }
  BatchResult result;
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
  int open_outputs = 2;
  while (open_outputs > 0) {
    fds[2].fd = in[1];
    // The 30 seconds start anew with each poll, so a long run that keeps writing is not cut off.
    if (poll(fds, 3, 30000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up can come with bytes still in the pipe, so reading goes on until read itself
      // reports the end.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_outputs;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
    }
    if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t put = write(in[1], options.input.data() + sent, options.input.size() - sent);
      if (put > 0) sent += static_cast<std::size_t>(put);
      // A failed write, as when the program has closed its input, ends the sending but not the
      // collecting of output.
      if (put <= 0 || sent == options.input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  signal(SIGPIPE, previous_pipe_handling);
  for (int i = 0; i < 2; ++i)
    if (fds[i].fd >= 0) close(fds[i].fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit status of 98 stays 98; an end by SIGSEGV, signal 11, gives 139.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

BatchResult RunInFolder(const std::string& directory, std::vector<std::string> arguments,
                        std::string input, std::vector<std::string> environment) {
  BatchOptions options;
  options.arguments = std::move(arguments);
  options.directory = directory;
  options.input = std::move(input);
  options.environment = std::move(environment);
  options.unset = {"COMSPEC", "LOPSHEAR_DRIVES"};
  return RunBatch(options);
}

}  // namespace lopshear::e2e
