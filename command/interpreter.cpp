#include "command/interpreter.h"

#include <csignal>
#include <string>

#include "command/command_line.h"
#include "command/copy_command.h"
#include "command/device_failure.h"
#include "command/output.h"
#include "platform/dos_names.h"
#include "platform/drive_map.h"
#include "platform/host_files.h"
#include "platform/interpreter_location.h"

namespace lopshear::command {

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;

// The arguments joined again by single blanks: the tail as DOS holds it.
std::string JoinedTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

int Run(const CommandLine& line, const platform::DriveMap& drives, platform::HostFiles& files,
        Output& output) {
  if (platform::DosUpper(line.name) == "COPY") {
    return CopyFiles(line.arguments, drives, files, output) ? kDone : kFailed;
  }
  output.Line("Bad command or file name");
  return kFailed;
}

}  // namespace

int RunInterpreter(int argc, char** argv) {
  // A reader that has gone away makes a failed write, not a killed copy.
  std::signal(SIGPIPE, SIG_IGN);
  std::string command;
  if (!CommandOfTail(JoinedTail(argc, argv), command)) return kFailed;

  const platform::DriveMap drives =
      platform::DriveMap::FromEnvironment(platform::ExecutableDirectory(argc > 0 ? argv[0] : nullptr));
  platform::HostFiles files(drives);
  InstallDeviceFailureHandler(files);

  const CommandLine line = ParseCommandLine(command);
  Output output(files);
  if (line.syntax_error) {
    output.Line("Syntax error");
    output.Deliver();
    return kFailed;
  }
  if (line.name.empty()) return kDone;  // nothing to do
  bool redirected = true;
  try {
    if (!line.output.empty()) redirected = output.Redirect(line.output, line.append);
  } catch (const DeviceFailure&) {
    redirected = false;
  }
  if (!redirected) {
    output.Line("File creation error");
    output.Deliver();
    return kFailed;
  }
  const int status = Run(line, drives, files, output);
  try {
    if (!output.Deliver()) return kFailed;
  } catch (const DeviceFailure&) {
    return kFailed;
  }
  return status;
}

}  // namespace lopshear::command
