// A simulated machine with in-memory files, the end of the run and the
// device-error handler in force, and the text files registered as a closing
// action, as at the start of a run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fatal/device_errors.h"
#include "fatal/termination.h"
#include "tests/sim/memory_files.h"
#include "tests/sim/run_end_code.h"
#include "tests/sim/sim_machine.h"
#include "trim/text_files.h"

namespace lopshear::trim {

class TrimFixture : public ::testing::Test {
 protected:
  TrimFixture()
      : machine_(80, 25, disk_),
        termination_(machine_),
        handler_(machine_, termination_),
        files_(machine_, termination_) {
    handler_.Install();
    files_.RegisterClosingAction();
  }

  // Runs the action, which must end the run, and then the end of the run
  // (the closing actions). Returns the error code the run ended with first
  // (0 for a normal end).
  int RunToEnd(const std::function<void()>& action) {
    try {
      action();
    } catch (const fatal::RunEnd& end) {
      termination_.Finish(end);
      return end.error_code;
    }
    ADD_FAILURE() << "the run did not end";
    return -1;
  }

  // The error code a single operation ends the run with, without the end of
  // the run; -1 when it returns.
  int ErrorOf(const std::function<void()>& action) { return sim::RunEndCode(action); }

  // Ends the run normally, so the closing actions run.
  void EndRun() { RunToEnd([this] { termination_.EndProgram(); }); }

  // The message texts of the reports written so far, in order.
  std::vector<std::string> Reports() {
    std::vector<std::string> reports;
    const std::string& bytes = machine_.sim_streams().console_bytes();
    const std::string marker = " in module LOPSHEAR at address ";
    std::size_t start = 0;
    while (start < bytes.size()) {
      std::size_t end = bytes.find("\r\n", start);
      if (end == std::string::npos) end = bytes.size();
      const std::string line = bytes.substr(start, end - start);
      const std::size_t at = line.find(marker);
      if (at != std::string::npos) reports.push_back(line.substr(0, at));
      start = end + 2;
    }
    return reports;
  }

  sim::MemoryFiles disk_;
  sim::SimMachine machine_;
  fatal::Termination termination_;
  fatal::DeviceErrorHandler handler_;
  TextFiles files_;
};

// How many calls of the kind the files have had so far: a fault for "the
// n-th call from now on" is injected at this count plus n.
inline std::size_t CallsSoFar(sim::FaultInjector& faults, sim::FileCall kind) {
  std::size_t count = 0;
  for (sim::FileCall call : faults.call_log()) count += call == kind ? 1 : 0;
  return count;
}

using sim::CriticalFault;
using sim::DosFault;
using sim::ShortWrite;

}  // namespace lopshear::trim
