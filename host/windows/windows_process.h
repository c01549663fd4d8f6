// DOS program start, environment and program execution on Windows. A
// program run through Execute is a child process made by CreateProcessW
// with the command tail as its command line; the program waits for it.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/windows/windows_names.h"
#include "platform/emulated_memory.h"
#include "platform/machine.h"

namespace lopshear::windows {

class WindowsProcess : public platform::Process {
 public:
  // before_child runs just before a child starts, after_child as soon as it
  // has ended (the console is handed over and taken back there).
  WindowsProcess(std::function<void()> before_child = {}, std::function<void()> after_child = {});
  ~WindowsProcess() override;
  WindowsProcess(const WindowsProcess&) = delete;
  WindowsProcess& operator=(const WindowsProcess&) = delete;

  // The arguments joined by single blanks, then a carriage return.
  std::string CommandTail() override { return tail_; }
  // Windows's environment (without the entries of the drives' current
  // folders, which DOS programs do not see), with COMSPEC as Windows names
  // its interpreter when it holds none.
  std::vector<std::string> Environment() override { return environment_; }
  platform::DosVersion Version() override { return {6, 22}; }
  std::uint32_t DataAreaBytes() override { return platform::kEmulatedDataAreaBytes; }
  int ResizeMemory(std::uint32_t paragraphs, std::uint32_t& largest) override {
    return platform::ResizeEmulatedMemory(paragraphs, largest);
  }
  bool BreakCheck() override { return break_check_; }
  void SetBreakCheck(bool on) override { break_check_ = on; }
  // The program's DOS path is found like any file. The child gets the
  // tail's text after its own quoted name, the environment given (plus the
  // drives' current folders, and COPYCMD=/Y when it holds no COPYCMD, so
  // that the system's COPY replaces a backup without asking), and the
  // standard handles.
  int Execute(const std::string& program, const std::string& command_tail,
              const std::vector<std::string>& environment) override;
  platform::HostCause LastHostCause() override { return cause_; }
  // The low byte of the last child's exit status; 0 when none has run.
  int ReturnCode() override { return last_exit_status_ < 0 ? 0 : last_exit_status_ & 0xFF; }

  int last_exit_status() const { return last_exit_status_; }

  // The child's environment block: the entries given, in UTF-16, each one
  // that is unchanged spelled as Windows gave it; then the hidden entries.
  std::wstring EnvironmentBlock(const std::vector<std::string>& environment) const;

 private:
  WindowsResolver resolver_;
  std::function<void()> before_child_;
  std::function<void()> after_child_;
  std::string tail_;
  std::vector<std::string> environment_;
  std::map<std::string, std::wstring> original_spelling_;
  std::vector<std::wstring> hidden_entries_;
  HANDLE job_ = nullptr;
  bool break_check_ = false;
  int last_exit_status_ = -1;
  platform::HostCause cause_;
};

}  // namespace lopshear::windows
