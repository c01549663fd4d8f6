// The built program run without any terminal (a new session, as under cron),
// standard input from bytes, standard output and error captured.
#pragma once

#include <string>
#include <vector>

namespace lopshear::e2e {

struct BatchResult {
  int status = -1;  // exit status, 128 + signal when a signal ended it
  std::string out;
  std::string err;
};

struct BatchOptions {
  std::vector<std::string> arguments;
  std::string directory;
  std::string input;
  std::vector<std::string> environment;  // extra "NAME=value" entries
  std::vector<std::string> unset;        // names removed from the environment
  std::string program;                   // empty: the built lopshear
  long file_size_limit = -1;             // bytes, as `ulimit -f` sets it; negative: none
  long address_space_limit = -1;         // bytes, as `ulimit -v` sets it; negative: none
};

BatchResult RunBatch(const BatchOptions& options);

// An unattended run of the built program in a folder, the test's own
// COMSPEC and LOPSHEAR_DRIVES left out of its environment.
BatchResult RunInFolder(const std::string& directory, std::vector<std::string> arguments,
                        std::string input, std::vector<std::string> environment = {});

}  // namespace lopshear::e2e
