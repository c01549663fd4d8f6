/*
 * Starts the interpreter with fork and execve and collects its standard output through a pipe
 * until the end, then turns the wait status into one number. RunCommand only packs its text into
 * the form of a DOS command tail, has it split into arguments and passes them on to
 * RunInterpreter.
 */
#include "tests/command/interpreter_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "host/posix/posix_process.h"

namespace lopshear::sim {

namespace {

const char kInterpreter[] = LOPSHEAR_BINARY_DIR "/command/command.com";

// The pointers lead into the strings themselves, so texts must outlive them and stay unchanged.
// execve finds the end of the list by the null pointer.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

InterpreterRun RunInterpreter(const std::vector<std::string>& arguments, const std::string& directory,
                              const std::vector<std::string>& environment, long file_size_limit) {
  std::vector<std::string> argument_texts{kInterpreter};
  argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment_texts = environment;
  const auto argv = Pointers(argument_texts);
  const auto envp = Pointers(environment_texts);

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // _exit leaves the buffers and exit handlers inherited from the test process alone. Status 126
    // means the setup failed, 127 that execve did.
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execve(kInterpreter, argv.data(), envp.data());
    _exit(127);
  }
  // While the parent holds a writing end, read would never report the end of the output.
  close(out[1]);
  InterpreterRun run;
  char buffer[4096];
  for (;;) {
    // Reading comes before waitpid: a child that filled the pipe would otherwise block and never
    // exit.
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by signal 9 gives 137.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

InterpreterRun RunCommand(const std::string& tail, const std::string& directory,
                          const std::vector<std::string>& environment, long file_size_limit) {
  // A count byte, the text and a carriage return: "/C dir" becomes \x06/C dir\r.
  const std::string dos_tail = std::string(1, static_cast<char>(tail.size())) + tail + "\r";
  return RunInterpreter(posix::PosixProcess::TailArguments(dos_tail), directory, environment,
                        file_size_limit);
}

}  // namespace lopshear::sim
