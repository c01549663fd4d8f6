// Runs the built command interpreter as the program does: a child process
// with the tail split into arguments, in a given working directory and
// environment; its standard output is collected.
#pragma once

#include <string>
#include <vector>

namespace lopshear::sim {

struct InterpreterRun {
  int exit_status = -1;
  std::string output;
};

// arguments: what follows the program name ("/C", "copy", ...).
// file_size_limit: the host's limit on the size of a file the child
// writes, in bytes (negative: none), as `ulimit -f` sets it.
InterpreterRun RunInterpreter(const std::vector<std::string>& arguments, const std::string& directory,
                              const std::vector<std::string>& environment,
                              long file_size_limit = -1);

// The tail text split at blanks, as the program hands it over.
InterpreterRun RunCommand(const std::string& tail, const std::string& directory,
                          const std::vector<std::string>& environment, long file_size_limit = -1);

}  // namespace lopshear::sim
