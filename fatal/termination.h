// The single way a run ends: FatalError, EndProgram, BreakRun; the start-up
// checks; the end-of-run registries and the error interception.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "fatal/error_codes.h"
#include "fatal/run_end.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace lopshear::fatal {

// Exit statuses of a run.
constexpr int kExitNormal = 0;
constexpr int kExitShortForm = 1;
constexpr int kExitBreak = 130;

// The code position that errors raised while the run ends carry.
constexpr std::uint16_t kEndOfRunSegment = 0x1000;
constexpr std::uint16_t kEndOfRunOffset = 0x0F80;

// What the operator is told beside the report of an error code: the host
// file, the host's reason and the remedy. Given the code and the offset of
// the code position (the stage of the run).
using CauseSource = std::function<platform::HostCause(ErrorCode code, std::uint16_t offset)>;

class Termination {
 public:
  explicit Termination(platform::Machine& machine);

  // Checks the system version and memory, fixes the console flags and turns
  // the system's break checking off. Ends the run with a start-up message
  // (throws RunEnd) when a check fails.
  void StartupChecks();

  bool StdinIsConsole() const { return stdin_is_console_; }
  bool StdoutIsConsole() const { return stdout_is_console_; }

  [[noreturn]] void FatalError(ErrorCode code);
  [[noreturn]] void EndProgram();
  [[noreturn]] void BreakRun();

  // A report in the short form (CR LF, text, CR LF), then the end of the run
  // without closing actions or key wait: start-up and memory-arena failures.
  [[noreturn]] void ShortFormEnd(const char* text);

  void AddClosingAction(std::function<void()> action);
  void AddRestoringAction(std::function<void()> action);

  // Where the reason lines of error reports get their causes; without a
  // source they name the report only.
  void SetCauseSource(CauseSource source) { cause_source_ = std::move(source); }

  // The place in the main sequence that the report names.
  void SetCodePosition(std::uint16_t segment, std::uint16_t offset);

  // The break setting to restore at the end (the backup command may change it).
  void SetSavedBreakSetting(bool on) { saved_break_ = on; }
  bool SavedBreakSetting() const { return saved_break_; }

  // Runs the end of the run for a caught RunEnd and returns the exit status.
  int Finish(const RunEnd& end);
  // The exit status the run ends with (0 normal, the error code after a
  // fatal error, 130 after a break, 1 after a short-form report).
  int ExitStatus() const;
  // The run's error code: 0, an error code or kBreakNote.
  std::uint16_t RunErrorCode() const { return error_code_; }

 private:
  void ExtendMemoryBlock();
  void WriteStdout(std::string_view text);
  void WriteReport(ErrorCode code);
  // The reason line on standard error, whatever standard output and
  // standard error are (the host holds it until the screen has ended when
  // standard error is the screen).
  void TellOperator(std::string_view report, const platform::HostCause& cause);
  platform::HostCause CauseOf(ErrorCode code);
  void RunClosingActions();
  void AwaitKey();
  void RunRestoringActions();

  // Set and put back only by ErrorInterception.
  friend class ErrorInterception;

  platform::Machine& machine_;
  bool stdin_is_console_ = false;
  bool stdout_is_console_ = false;
  bool saved_break_ = false;
  bool break_saved_ = false;
  bool intercepting_ = false;
  bool short_form_ = false;
  bool finished_ = false;
  std::uint16_t error_code_ = 0;
  std::uint16_t segment_ = 0x1000;
  std::uint16_t offset_ = 0x0000;
  std::vector<std::function<void()>> closing_actions_;
  std::vector<std::function<void()>> restoring_actions_;
  CauseSource cause_source_;
};

}  // namespace lopshear::fatal
