/*
 * Takes the command out of the host's /C tail, parses it, opens the output target, runs COPY and
 * writes the collected text last. The exit status is COPY's own code; an unknown command or a
 * failure in another step gives 1.
 */
#include "command/interpreter.h"

#include <string>

#include "command/command_line.h"
#include "command/copy_command.h"
#include "command/device_failure.h"
#include "command/interpreter_host.h"
#include "command/output.h"
#include "platform/dos_names.h"

namespace lopshear::command {

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;

int Run(const CommandLine& line, InterpreterHost& host, Output& output) {
  if (platform::DosUpper(line.name) == "COPY") {
    return CopyFiles(line.arguments, host, output);
  }
  output.Line("Bad command or file name");
  return kFailed;
}

// A device that fails while the text goes out fails the delivery.
bool Delivered(Output& output) {
  try {
    return output.Deliver();
  } catch (const DeviceFailure&) {
    return false;
  }
}

}  // namespace

int RunInterpreter(int argc, char** argv) {
  const std::unique_ptr<InterpreterHost> host = StartInterpreterHost(argc, argv);
  if (!host) return kFailed;
  std::string command;
  if (!CommandOfTail(host->CommandTail(), command)) return kFailed;

  platform::Files& files = host->files();
  // Must come before Redirect, Run and Deliver: the catches around them rely on device errors
  // arriving as DeviceFailure.
  InstallDeviceFailureHandler(files);

  const CommandLine line = ParseCommandLine(command);
  Output output(files);
  if (line.syntax_error) {
    output.Line("Syntax error");
    Delivered(output);
    return kFailed;
  }
  // Returns before Redirect, so a line that holds only a redirection creates no file.
  if (line.name.empty()) return kDone;  // nothing to do
  bool redirected = true;
  try {
    if (!line.output.empty()) redirected = output.Redirect(line.output, line.append);
  } catch (const DeviceFailure&) {
    redirected = false;
  }
  if (!redirected) {
    output.Line("File creation error");
    Delivered(output);
    return kFailed;
  }
  const int status = Run(line, *host, output);
  // A lost message outranks the command's result: a copy that returned 0 still ends as 1 here.
  if (!Delivered(output)) return kFailed;
  return status;
}

}  // namespace lopshear::command
