/*
 * Runs the whole program once, inside the test's process, over a fresh scratch folder, and
 * collects what the run printed and left there. The program and the backup copy work on the same
 * folder through separate file services, each with its own fault injector, so a call number aimed
 * at one never counts the other's calls.
 */
#include "tests/reliability/whole_run.h"

#include <filesystem>
#include <regex>

#include "driver/run.h"
#include "host/posix/posix_drive_map.h"
#include "host/posix/posix_files.h"
#include "tests/reliability/command_copy.h"
#include "tests/sim/scratch_directory.h"
#include "tests/sim/sim_machine.h"

namespace lopshear::reliability {

namespace {

// Looks at the folder's own entries only, not into subfolders.
bool HiddenFileIn(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".lopshear-")) return true;
  return false;
}

}  // namespace

Outcome RunOnce(const RunSetup& setup) {
  // Declared first, so it is destroyed last, after the file services that work in it.
  sim::ScratchDirectory scratch;
  if (setup.log_exists) scratch.Write("CALLER", setup.log);
  if (setup.backup) scratch.Write("CALLER.BAK", *setup.backup);
  posix::PosixDriveMap drives(scratch.path(), "", "");
  posix::PosixFiles program_files(drives);
  posix::PosixFiles interpreter_files(drives);
  sim::SimMachine machine(80, 25, program_files);
  machine.sim_streams().SetStdinConsole(false);
  machine.sim_streams().SetStdoutConsole(false);
  machine.sim_streams().SetStdin(setup.input);
  machine.sim_process().SetTail(setup.tail);
  machine.sim_process().SetEnvironment(setup.environment);
  // The handler holds this by reference, so it must live until driver::Run returns.
  sim::FaultInjector copy_files(interpreter_files);
  machine.sim_process().SetExecuteHandler(CommandCopy(copy_files, machine.sim_process()));
  // Call numbers start at 0, so a negative one means no fault.
  if (setup.failing_call >= 0)
    machine.faults().FailCallNumber(static_cast<std::size_t>(setup.failing_call), setup.fault);
  if (setup.failing_copy_call >= 0)
    copy_files.FailCallNumber(static_cast<std::size_t>(setup.failing_copy_call), setup.fault);
  // The 0 picks the copy's first call of that kind.
  if (setup.failing_copy_kind) copy_files.FailCallOfKind(*setup.failing_copy_kind, 0, setup.fault);

  Outcome outcome;
  outcome.status = driver::Run(machine);
  outcome.out = machine.sim_streams().stdout_bytes();
  outcome.error_lines = machine.sim_streams().stderr_lines();
  outcome.file_calls = machine.faults().calls();
  outcome.call_kinds = machine.faults().call_log();
  outcome.copy_calls = copy_files.calls();
  outcome.log_exists = scratch.Exists("CALLER");
  outcome.log = scratch.Read("CALLER");
  outcome.backup_exists = scratch.Exists("CALLER.BAK");
  outcome.backup = scratch.Read("CALLER.BAK");
  outcome.open_handles = program_files.OpenHandles();
  outcome.hidden_file_left = HiddenFileIn(scratch.path());
  return outcome;
}

bool EndsWithReport(const std::string& out) {
  // The report needs a line end before it and nothing after its own: "\r\nX in module LOPSHEAR at
  // address 1000:0312\r\n" matches, lower-case hex digits do not.
  static const std::regex kReport(
      "\r\n[^\r\n]+ in module LOPSHEAR at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  return std::regex_search(out, kReport);
}

}  // namespace lopshear::reliability
