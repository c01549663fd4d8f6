// DOS program start, environment and program execution on a POSIX host.
// A program run through Execute is a child process started without any
// host shell; the program waits for it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/posix/posix_drive_map.h"
#include "platform/emulated_memory.h"
#include "platform/machine.h"

namespace lopshear::posix {

class PosixProcess : public platform::Process {
 public:
  // argc/argv of main. The drive map must outlive this object. before_child
  // runs just before a child starts, after_child as soon as it has ended
  // (the terminal is handed over and taken back there).
  PosixProcess(int argc, char** argv, const PosixDriveMap& drives,
              std::function<void()> before_child = {}, std::function<void()> after_child = {});

  // argv[1..] joined by single blanks, then a carriage return.
  std::string CommandTail() override { return tail_; }
  // The host environment, with COMSPEC=Z:\COMMAND.COM added when no entry
  // begins with "COMSPEC=".
  std::vector<std::string> Environment() override { return environment_; }
  platform::DosVersion Version() override { return {6, 22}; }
  std::uint32_t DataAreaBytes() override { return platform::kEmulatedDataAreaBytes; }
  int ResizeMemory(std::uint32_t paragraphs, std::uint32_t& largest) override {
    return platform::ResizeEmulatedMemory(paragraphs, largest);
  }
  bool BreakCheck() override { return break_check_; }
  void SetBreakCheck(bool on) override { break_check_ = on; }
  // The program's DOS path is found like any file (Z:\COMMAND.COM is the
  // bundled interpreter). The child gets the host path as argv[0] and the
  // tail's text split at blanks as its further arguments (a DOS program
  // sees them joined again by single blanks), and exactly the environment
  // given.
  int Execute(const std::string& program, const std::string& command_tail,
              const std::vector<std::string>& environment) override;
  platform::HostCause LastHostCause() override { return cause_; }
  // The low byte of the last child's exit status; 0 when none has run.
  int ReturnCode() override { return last_exit_status_ < 0 ? 0 : last_exit_status_ & 0xFF; }
  // "ended by signal 9 (Killed)" when a signal ended the last child.
  std::string LastProgramEnd() override;

  // The exit status of the last child that ran (128 + the signal when a
  // signal ended it), -1 when none has run.
  int last_exit_status() const { return last_exit_status_; }

  // The arguments a command tail (length byte, text, carriage return)
  // becomes for a host program.
  static std::vector<std::string> TailArguments(const std::string& command_tail);

 private:
  int RunChild(const std::string& host_path, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment);

  const PosixDriveMap& drives_;
  std::function<void()> before_child_;
  std::function<void()> after_child_;
  std::string tail_;
  std::vector<std::string> environment_;
  bool break_check_ = false;
  int last_exit_status_ = -1;
  int last_signal_ = 0;  // the signal that ended the last child, 0 for none
  platform::HostCause cause_;
};

}  // namespace lopshear::posix
