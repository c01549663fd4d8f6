// A simulated machine with in-memory files and the end of a run, for the
// tests of the backup folder.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "fatal/device_errors.h"
#include "fatal/termination.h"
#include "tests/backup/memory_files.h"
#include "tests/sim/sim_machine.h"

namespace lopshear::sim {

struct BackupMachine {
  MemoryFiles files;
  SimMachine machine{80, 25, files};
  fatal::Termination termination{machine};
  fatal::DeviceErrorHandler device_errors{machine, termination};

  BackupMachine() { device_errors.Install(); }

  // Runs the action; returns the run's error code when it ended the run,
  // nothing when it returned.
  std::optional<int> EndCode(const std::function<void()>& action) {
    try {
      action();
    } catch (const fatal::RunEnd& end) {
      return end.error_code;
    }
    return std::nullopt;
  }
};

}  // namespace lopshear::sim
