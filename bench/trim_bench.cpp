// Runs the trimming filter alone on host files: reads CALLER.BAK in a host
// directory (drive C:) and writes CALLER there, as the last stage of a run
// does: the backup's pieces handed to the trim as the byte check hands them
// (read here without the log and the comparison), on the one thread of the
// run. Screen, keyboard and process are stand-ins that do nothing, so that
// only the filter and the file layer are measured.
//
//   trim_bench DIRECTORY CUTOFF [--no-commit]
//
// --no-commit leaves out the commits to stable storage (the host's fsync),
// to tell what they cost from what the filter and the writes cost.
#include <cstdio>
#include <string>

#include "fatal/console_port.h"
#include "fatal/device_errors.h"
#include "fatal/termination.h"
#include "host/posix/posix_drive_map.h"
#include "host/posix/posix_files.h"
#include "platform/machine.h"
#include "tests/sim/handle_source.h"
#include "tests/sim/stand_in_machine.h"
#include "trim/deferred_trim.h"
#include "trim/text_files.h"

namespace {

using namespace lopshear;

// Standard output is redirected: reports go to the host's standard error.
class ErrorStreams : public platform::StandardStreams {
 public:
  std::uint16_t DeviceInfo(platform::Handle) override { return 2; }
  bool ReadByte(std::uint8_t&) override { return false; }
  void WriteByte(std::uint8_t byte) override { std::fputc(byte, stderr); }
};

class ErrorConsole : public fatal::ConsolePort {
 public:
  void PrintText(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  void PrintLine(std::string_view text) override {
    PrintText(text);
    std::fputc('\n', stderr);
  }
  void BeforeChild() override {}
  void AfterChild() override {}
};

}  // namespace

int main(int argc, char** argv) {
  const bool no_commit = argc == 4 && std::string(argv[3]) == "--no-commit";
  if (argc != 3 && !no_commit) {
    std::fprintf(stderr, "usage: %s DIRECTORY CUTOFF [--no-commit]\n", argv[0]);
    return 2;
  }
  posix::PosixDriveMap drives(argv[1], "", "");
  posix::PosixFiles host_files(drives);
  if (no_commit) host_files.SetSyncCall([](int) { return 0; });
  ErrorStreams streams;
  sim::StandInMachine machine(host_files, streams);
  fatal::Termination termination(machine);
  fatal::DeviceErrorHandler handler(machine, termination);
  ErrorConsole console;
  trim::TextFiles files(machine, termination);
  platform::Handle backup = 0;
  platform::Handle new_log = 0;
  if (host_files.Open("C:\\CALLER.BAK", platform::OpenAccess::kReadOnly, backup) != 0 ||
      host_files.Create("C:\\CALLER", 0, new_log) != 0) {
    std::fprintf(stderr, "%s: no C:\\CALLER.BAK to read or C:\\CALLER to write\n", argv[0]);
    return 2;
  }
  sim::HandleSource source(host_files, backup);
  int status = 0;
  try {
    handler.Install();
    files.RegisterClosingAction();
    trim::DeferredTrim trim(files, termination);
    trim.Run(source, "C:\\CALLER.BAK", "C:\\CALLER", argv[2], new_log, nullptr);
    trim.End(console);
  } catch (const fatal::RunEnd& end) {
    status = termination.Finish(end);
  }
  host_files.Close(new_log);
  host_files.Close(backup);
  return status;
}
