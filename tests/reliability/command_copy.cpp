#include "tests/reliability/command_copy.h"

#include "command/command_line.h"
#include "command/copy_command.h"
#include "command/device_failure.h"
#include "command/interpreter_host.h"
#include "command/output.h"
#include "platform/dos_names.h"

namespace lopshear::reliability {

namespace {

// The interpreter's host as far as COPY needs it: the file services, the
// data copied through reads and writes, the access left as it is.
class InProcessHost : public command::InterpreterHost {
 public:
  explicit InProcessHost(platform::Files& files) : files_(files) {}
  std::string CommandTail() override { return {}; }
  platform::Files& files() override { return files_; }

 private:
  platform::Files& files_;
};

}  // namespace

sim::SimProcess::ExecuteHandler CommandCopy(platform::Files& files, sim::SimProcess& process) {
  return [&files, &process](const std::string&, const std::string& tail, const std::vector<std::string>&) {
    // The tail: length byte, text, carriage return.
    const std::string text = tail.size() >= 2 ? tail.substr(1, tail.size() - 2) : "";
    std::string command;
    process.SetReturnCode(command::kNoDosError);
    if (!command::CommandOfTail(text, command)) return 0;
    const command::CommandLine line = command::ParseCommandLine(command);
    if (platform::DosUpper(line.name) != "COPY") return 0;
    command::InstallDeviceFailureHandler(files);
    InProcessHost host(files);
    command::Output output(files);  // never delivered: the output goes to nul
    process.SetReturnCode(command::CopyFiles(line.arguments, host, output));
    return 0;
  };
}

}  // namespace lopshear::reliability
