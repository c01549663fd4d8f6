#include "backup/run_command.h"

#include <cstdint>

namespace lopshear::backup {

namespace {

namespace dos_error = platform::dos_error;

constexpr std::string_view kComspec = "COMSPEC=";
constexpr const char* kDefaultInterpreter = "\\COMMAND.COM";
// Asking for every paragraph is always refused and reports how much the
// program could hold, which is what it holds: all free memory.
constexpr std::uint32_t kAllParagraphs = 65535;
// What the program keeps while the interpreter runs: its code, stack and
// data area.
constexpr std::uint32_t kKeptParagraphs = 0x1000;

// A memory request answered with anything but the expected refusal.
[[noreturn]] void MemoryChainFailure(fatal::Termination& termination, int error) {
  if (error == dos_error::kArenaDestroyed) termination.ShortFormEnd("DOS memory-arena error");
  termination.ShortFormEnd("Far heap corrupt");
}

// Gives back the memory the program does not use; returns the paragraphs
// it held before, so that they can be taken back (0: nothing was lent).
std::uint32_t LendMemory(platform::Process& process, fatal::Termination& termination) {
  std::uint32_t held = 0;
  const int query = process.ResizeMemory(kAllParagraphs, held);
  if (query == dos_error::kNone) termination.ShortFormEnd("DOS memory-arena error");
  if (query != dos_error::kInsufficientMemory) MemoryChainFailure(termination, query);
  if (held <= kKeptParagraphs) return 0;
  std::uint32_t unused = 0;
  const int shrink = process.ResizeMemory(kKeptParagraphs, unused);
  if (shrink != dos_error::kNone) MemoryChainFailure(termination, shrink);
  return held;
}

// Takes back what was lent, or as much as is free when the interpreter
// left less; none at all is error 7.
void TakeBackMemory(platform::Process& process, fatal::Termination& termination,
                    std::uint32_t held) {
  if (held == 0) return;
  std::uint32_t largest = 0;
  const int full = process.ResizeMemory(held, largest);
  if (full == dos_error::kNone) return;
  if (full != dos_error::kInsufficientMemory) MemoryChainFailure(termination, full);
  if (largest <= kKeptParagraphs) termination.FatalError(fatal::error::kOutOfMemory);
  std::uint32_t unused = 0;
  const int partial = process.ResizeMemory(largest, unused);
  if (partial == dos_error::kInsufficientMemory) termination.FatalError(fatal::error::kOutOfMemory);
  if (partial != dos_error::kNone) MemoryChainFailure(termination, partial);
}

}  // namespace

std::string InterpreterTail(std::string_view command) {
  std::string tail;
  tail.push_back(static_cast<char>(3 + command.size()));
  tail += "/C ";
  tail += command;
  tail.push_back('\r');
  return tail;
}

std::string InterpreterPath(const std::vector<std::string>& environment) {
  for (const std::string& entry : environment) {
    if (entry.compare(0, kComspec.size(), kComspec) != 0) continue;
    const std::string value = entry.substr(kComspec.size());
    return value.substr(0, value.find('\0'));
  }
  return kDefaultInterpreter;
}

void RunCommand(const Services& services, std::string_view command) {
  fatal::Termination& termination = services.termination;
  if (command.size() > kCommandLimit) termination.FatalError(fatal::error::kIllegalFunctionCall);
  platform::Process& process = services.machine.process();
  const std::string tail = InterpreterTail(command);
  const std::string interpreter = InterpreterPath(process.Environment());

  // The interpreter runs under the system's own handling: its device
  // errors, the break setting found at start-up, the cursor where output
  // stands.
  const std::uint32_t held = LendMemory(process, termination);
  services.device_errors.Withdraw();
  process.SetBreakCheck(termination.SavedBreakSetting());
  services.console.BeforeChild();

  const int started = process.Execute(interpreter, tail, process.Environment());

  // Taken back whether or not it started. The console is in step again
  // before the memory is taken back, so that a report lands where output
  // stands.
  services.device_errors.Reinstall();
  termination.SetSavedBreakSetting(process.BreakCheck());
  process.SetBreakCheck(false);
  services.console.AfterChild();
  TakeBackMemory(process, termination, held);

  if (started == dos_error::kInsufficientMemory) termination.FatalError(fatal::error::kOutOfMemory);
  if (started != dos_error::kNone) termination.FatalError(fatal::error::kIllegalFunctionCall);
}

}  // namespace lopshear::backup
