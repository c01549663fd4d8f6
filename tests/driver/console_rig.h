// A simulated machine with the end of the run and a started console, for
// the tests of the console and the date prompt.
#pragma once

#include <functional>
#include <string>

#include "driver/console.h"
#include "fatal/termination.h"
#include "tests/sim/null_files.h"
#include "tests/sim/sim_machine.h"

namespace lopshear::driver {

struct ConsoleRig {
  // stdin_console / stdout_console: whether the standard handles are the console.
  ConsoleRig(int width, int height, bool stdin_console = true, bool stdout_console = true)
      : machine(width, height, files), termination(machine), console(machine, termination) {
    machine.sim_streams().SetStdinConsole(stdin_console);
    machine.sim_streams().SetStdoutConsole(stdout_console);
    termination.StartupChecks();
    console.ConsoleStart();
  }

  sim::SimScreen& screen() { return machine.sim_screen(); }
  sim::SimKeyboard& keyboard() { return machine.sim_keyboard(); }
  sim::SimStreams& streams() { return machine.sim_streams(); }
  const std::string& out() { return machine.sim_streams().stdout_bytes(); }

  // Runs a piece of the run; when it ends the run, finishes it and gives
  // the run's error code (0 for a normal end). -1 when it did not end.
  int RunToEnd(const std::function<void()>& body) {
    try {
      body();
    } catch (const fatal::RunEnd& end) {
      termination.Finish(end);
      return termination.RunErrorCode();
    }
    return -1;
  }

  sim::NullFiles files;
  sim::SimMachine machine;
  fatal::Termination termination;
  Console console;
};

}  // namespace lopshear::driver
