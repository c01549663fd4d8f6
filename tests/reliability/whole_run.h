// A whole unattended run of the program on the simulated machine, with a
// scratch directory as drive C: and the interpreter's COPY run in the test's
// process for the backup copy, and what it left behind.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/sim/fault_injector.h"

namespace lopshear::reliability {

struct RunSetup {
  std::string log = "";                 // written as CALLER when log_exists
  bool log_exists = true;
  std::optional<std::string> backup;    // a CALLER.BAK of an earlier run, when there is one
  std::string tail = "C:\\CALLER";
  std::string input = "01-01-93\n";     // redirected standard input
  std::vector<std::string> environment = {"COMSPEC=Z:\\COMMAND.COM"};
  long failing_call = -1;               // file call to fail, none when negative
  long failing_copy_call = -1;          // file call of the backup copy to fail
  std::optional<sim::FileCall> failing_copy_kind;  // or the copy's first call of this kind
  sim::Fault fault;
};

struct Outcome {
  int status = -1;
  std::string out;
  std::vector<std::string> error_lines;  // written to standard error
  bool log_exists = false;
  std::string log;
  bool backup_exists = false;
  std::string backup;
  std::size_t file_calls = 0;
  std::vector<sim::FileCall> call_kinds;  // of every file call, in order
  std::size_t copy_calls = 0;             // the backup copy's own file calls
  // Handles of the program's file layer still open after the run, and
  // whether a new log (".lopshear-...") is left in the folder.
  std::size_t open_handles = 0;
  bool hidden_file_left = false;
};

Outcome RunOnce(const RunSetup& setup);

// The last line of a failed run: "<message> in module LOPSHEAR at address
// XXXX:XXXX" after a line break.
bool EndsWithReport(const std::string& out);

}  // namespace lopshear::reliability
