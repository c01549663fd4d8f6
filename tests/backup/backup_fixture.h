// A simulated machine with in-memory files, the end of a run, the
// device-error handler and a console that records its lines, for the tests
// of the backup folder.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/remove_log.h"
#include "backup/services.h"
#include "fatal/device_errors.h"
#include "fatal/termination.h"
#include "tests/sim/memory_files.h"
#include "tests/sim/sim_machine.h"

namespace lopshear::sim {

// Records every line and every hand-over of the screen into a shared list
// of events, so that tests can see the order of lines and child programs.
class RecordingConsole : public fatal::ConsolePort {
 public:
  explicit RecordingConsole(std::vector<std::string>& events) : events_(events) {}
  void PrintText(std::string_view text) override { events_.push_back("text " + std::string(text)); }
  void PrintLine(std::string_view text) override { events_.push_back("line " + std::string(text)); }
  void BeforeChild() override { events_.push_back("before child"); }
  void AfterChild() override { events_.push_back("after child"); }

 private:
  std::vector<std::string>& events_;
};

struct BackupMachine {
  MemoryFiles files;
  SimMachine machine{80, 25, files};
  fatal::Termination termination{machine};
  fatal::DeviceErrorHandler device_errors{machine, termination};
  std::vector<std::string> events;
  RecordingConsole console{events};
  backup::Services services{machine, termination, device_errors, console, {}};

  BackupMachine() { device_errors.Install(); }

  // Runs the action; returns the run's error code when it ended the run
  // (after the end of the run has closed what the run held), nothing when
  // it returned.
  std::optional<int> EndCode(const std::function<void()>& action) {
    try {
      action();
    } catch (const fatal::RunEnd& end) {
      termination.Finish(end);
      return end.error_code;
    }
    return std::nullopt;
  }

  // What standard output received (on the console or redirected).
  std::string Output() {
    return machine.sim_streams().console_bytes() + machine.sim_streams().stdout_bytes();
  }
};

// The removal followed by the byte check alone, as when no trim reads the
// backup in between: the check reads the whole backup itself. Returns the
// new log's handle.
inline platform::Handle RemoveAndCheck(const backup::Services& services, std::string_view log_path,
                                       std::string_view log_directory,
                                       std::uint64_t length_at_copy) {
  const backup::LogRemoval removal =
      backup::RemoveLog(services, log_path, log_directory, length_at_copy);
  removal.check->Finish(services.termination);
  return removal.new_log;
}

inline Fault DiskNotReady() { return CriticalFault(platform::critical_error::kNotReady); }

}  // namespace lopshear::sim
