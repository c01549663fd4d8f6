#include "fatal/termination.h"

#include <chrono>
#include <cstdio>

#include "fatal/error_interception.h"
#include "fatal/reason_line.h"

namespace lopshear::fatal {

namespace {

constexpr const char* kModuleName = "LOPSHEAR";
// The data area must leave room for text storage beyond the stack and the
// program's fixed data.
constexpr std::uint32_t kStackAndFixedData = 4096;
constexpr std::uint32_t kAllParagraphs = 65535;
// A closing action that keeps failing is given up after this many tries, so
// that a file that cannot be dropped can never make the end loop.
constexpr int kClosingAttempts = 64;
// The short pause before the key wait, so that keys pressed while the
// report appeared are discarded with the rest: a fixed time, not a count of
// steps that a fast processor runs through at once.
constexpr std::chrono::milliseconds kKeyWaitPause{250};

}  // namespace

Termination::Termination(platform::Machine& machine) : machine_(machine) {}

void Termination::StartupChecks() {
  platform::Process& process = machine_.process();
  const platform::DosVersion version = process.Version();
  if (version.major < 2) {
    short_form_ = true;
    throw RunEnd{0};
  }
  if (version.major * 256 + version.minor < 2 * 256 + 10) ShortFormEnd("Requires DOS 2.10 or later");
  if (process.DataAreaBytes() <= kStackAndFixedData) ShortFormEnd("Out of memory");
  ExtendMemoryBlock();

  platform::StandardStreams& streams = machine_.streams();
  stdout_is_console_ = platform::device_info::IsConsole(streams.DeviceInfo(platform::kStdout),
                                 platform::device_info::kConsoleOutput);
  stdin_is_console_ = platform::device_info::IsConsole(streams.DeviceInfo(platform::kStdin),
                                platform::device_info::kConsoleInput);

  saved_break_ = process.BreakCheck();
  break_saved_ = true;
  process.SetBreakCheck(false);
}

// Extends the program's memory block to all free memory: the first request
// for everything is refused with the largest free size, which the second
// request then takes.
void Termination::ExtendMemoryBlock() {
  platform::Process& process = machine_.process();
  std::uint32_t largest = 0;
  const int first = process.ResizeMemory(kAllParagraphs, largest);
  if (first == platform::dos_error::kNone || first == platform::dos_error::kArenaDestroyed)
    ShortFormEnd("DOS memory-arena error");
  if (first != platform::dos_error::kInsufficientMemory) ShortFormEnd("Far heap corrupt");
  std::uint32_t unused = 0;
  const int second = process.ResizeMemory(largest, unused);
  if (second == platform::dos_error::kNone) return;
  if (second == platform::dos_error::kInsufficientMemory ||
      second == platform::dos_error::kArenaDestroyed)
    ShortFormEnd("DOS memory-arena error");
  ShortFormEnd("Far heap corrupt");
}

void Termination::FatalError(ErrorCode code) {
  if (intercepting_) throw InterceptedError{code};
  error_code_ = code;
  WriteReport(code);
  TellOperator(ReportName(code), CauseOf(code));
  throw RunEnd{error_code_};
}

void Termination::EndProgram() { throw RunEnd{error_code_}; }

void Termination::BreakRun() {
  machine_.keyboard().DiscardTypedAhead();
  error_code_ = kBreakNote;
  WriteStdout("*Break*");
  TellOperator("*Break*", {"", "", "the run was broken off at the date prompt; the log is as it was"});
  throw RunEnd{error_code_};
}

void Termination::ShortFormEnd(const char* text) {
  WriteStdout("\r\n");
  WriteStdout(text);
  WriteStdout("\r\n");
  TellOperator(text, ShortFormCause(text));
  short_form_ = true;
  throw RunEnd{error_code_};
}

void Termination::AddClosingAction(std::function<void()> action) {
  closing_actions_.push_back(std::move(action));
}

void Termination::AddRestoringAction(std::function<void()> action) {
  restoring_actions_.push_back(std::move(action));
}

void Termination::SetCodePosition(std::uint16_t segment, std::uint16_t offset) {
  segment_ = segment;
  offset_ = offset;
}

int Termination::Finish(const RunEnd&) {
  if (finished_) return ExitStatus();
  finished_ = true;
  intercepting_ = false;
  if (!short_form_) {
    SetCodePosition(kEndOfRunSegment, kEndOfRunOffset);
    RunClosingActions();
    if (error_code_ != 0 && stdin_is_console_ && stdout_is_console_) AwaitKey();
  }
  RunRestoringActions();
  if (break_saved_) machine_.process().SetBreakCheck(saved_break_);
  return ExitStatus();
}

int Termination::ExitStatus() const {
  if (short_form_) return kExitShortForm;
  if (error_code_ == 0) return kExitNormal;
  if (error_code_ == kBreakNote) return kExitBreak;
  return error_code_;
}

void Termination::WriteStdout(std::string_view text) {
  platform::StandardStreams& streams = machine_.streams();
  for (char c : text) streams.WriteByte(static_cast<std::uint8_t>(c));
}

void Termination::WriteReport(ErrorCode code) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(segment_),
                static_cast<unsigned>(offset_));
  WriteStdout("\r\n");
  WriteStdout(MessageText(code));
  WriteStdout(" in ");
  WriteStdout("module ");
  WriteStdout(kModuleName);
  WriteStdout(" at address ");
  WriteStdout(address);
  WriteStdout("\r\n");
}

void Termination::TellOperator(std::string_view report, const platform::HostCause& cause) {
  machine_.streams().WriteErrorLine(ReasonLine(report, cause));
}

// A cause that cannot be found out is left out rather than ending the run
// a second time: an error raised meanwhile is intercepted, unreported.
platform::HostCause Termination::CauseOf(ErrorCode code) {
  if (!cause_source_) return {};
  ErrorInterception interception(*this);
  try {
    return cause_source_(code, offset_);
  } catch (...) {
    return {};
  }
}

// Each closing action runs until it completes; an error it raises has been
// reported by FatalError (its file dropped), and the action resumes with the
// files that are still open.
void Termination::RunClosingActions() {
  for (auto& action : closing_actions_) {
    for (int attempt = 0; attempt < kClosingAttempts; ++attempt) {
      try {
        action();
        break;
      } catch (const RunEnd&) {
      }
    }
  }
}

void Termination::AwaitKey() {
  WriteStdout("\r\n");
  WriteStdout("Hit any key to return to system");
  machine_.process().Pause(kKeyWaitPause);
  platform::Keyboard& keyboard = machine_.keyboard();
  keyboard.DiscardTypedAhead();
  keyboard.ReadKey();
  WriteStdout("\r\n");
}

void Termination::RunRestoringActions() {
  for (auto& action : restoring_actions_) {
    try {
      action();
    } catch (const RunEnd&) {
    }
  }
}

}  // namespace lopshear::fatal
