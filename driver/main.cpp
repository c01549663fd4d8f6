#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/keep_days.h"
#include "driver/options.h"
#include "driver/run.h"
#include "host/host_machine.h"

namespace {

// Exit status of a command line the program cannot take.
constexpr int kExitUsageError = 2;

void Write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

// Help, version and usage errors are plain text on the standard streams,
// given before the machine (and with it the terminal) is taken over.
int main(int argc, char** argv) {
  using lopshear::driver::Options;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const lopshear::platform::HostTerms terms = lopshear::platform::ThisHostTerms();
  const Options options = lopshear::driver::ParseOptions(
      arguments, lopshear::driver::TrimDate(lopshear::platform::ThisHostLocalDate()), terms);
  switch (options.action) {
    case Options::Action::kHelp:
      Write(stdout, lopshear::driver::HelpText(terms));
      return 0;
    case Options::Action::kVersion:
      Write(stdout, lopshear::driver::VersionText());
      return 0;
    case Options::Action::kUsageError:
      Write(stderr, lopshear::driver::UsageErrorText(options.error));
      return kExitUsageError;
    case Options::Action::kRun:
      break;
  }
  // A host setting that cannot be taken (LOPSHEAR_DRIVES) is a usage error
  // too; the host refuses it before it takes the terminal over.
  std::optional<lopshear::host::HostMachine> machine;
  try {
    machine.emplace(argc, argv);
  } catch (const std::invalid_argument& error) {
    Write(stderr, lopshear::driver::UsageErrorText(error.what()));
    return kExitUsageError;
  }
  return lopshear::driver::Run(*machine, options);
}
