// Runs the trimming filter alone on host files: reads CALLER.BAK in a host
// directory (drive C:) and writes CALLER there, as the last stage of a run
// does. Screen, keyboard and process are stand-ins that do nothing, so that
// only the filter and the file layer are measured.
//
//   trim_bench DIRECTORY CUTOFF
#include <cstdio>
#include <string>

#include "fatal/console_port.h"
#include "fatal/device_errors.h"
#include "fatal/termination.h"
#include "platform/drive_map.h"
#include "platform/host_files.h"
#include "platform/machine.h"
#include "trim/text_files.h"
#include "trim/trim_log.h"

namespace {

using namespace lopshear;

class NoScreen : public platform::Screen {
 public:
  platform::ScreenMode Mode() override { return {}; }
  void SetMode(const platform::ScreenMode&) override {}
  platform::CursorPosition Cursor() override { return {}; }
  void SetCursor(platform::CursorPosition) override {}
  platform::CursorShape Shape() override { return platform::CursorShape::kUnderline; }
  void SetShape(platform::CursorShape) override {}
  void ScrollUp(int, int, int, std::uint8_t) override {}
  void WriteCells(int, int, const std::uint8_t*, std::size_t, std::uint8_t) override {}
  std::uint8_t AttributeAt(int, int) override { return 7; }
  void Beep() override {}
};

class NoKeyboard : public platform::Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  platform::Key ReadKey() override { return {}; }
  void DiscardTypedAhead() override {}
};

// Standard output is redirected: reports go to the host's standard error.
class ErrorStreams : public platform::StandardStreams {
 public:
  std::uint16_t DeviceInfo(platform::Handle) override { return 2; }
  bool ReadByte(std::uint8_t&) override { return false; }
  void WriteByte(std::uint8_t byte) override { std::fputc(byte, stderr); }
};

class FixedProcess : public platform::Process {
 public:
  std::string CommandTail() override { return "\r"; }
  std::vector<std::string> Environment() override { return {}; }
  platform::DosVersion Version() override { return {6, 22}; }
  std::uint32_t DataAreaBytes() override { return 65536; }
  int ResizeMemory(std::uint32_t paragraphs, std::uint32_t& largest) override {
    largest = paragraphs;
    return 0;
  }
  bool BreakCheck() override { return false; }
  void SetBreakCheck(bool) override {}
  int Execute(const std::string&, const std::string&, const std::vector<std::string>&) override {
    return platform::dos_error::kFileNotFound;
  }
};

class BenchMachine : public platform::Machine {
 public:
  explicit BenchMachine(const std::string& directory)
      : drives_(directory, "", ""), files_(drives_) {}

  platform::Files& files() override { return files_; }
  platform::Screen& screen() override { return screen_; }
  platform::Keyboard& keyboard() override { return keyboard_; }
  platform::StandardStreams& streams() override { return streams_; }
  platform::Process& process() override { return process_; }

 private:
  platform::DriveMap drives_;
  platform::HostFiles files_;
  NoScreen screen_;
  NoKeyboard keyboard_;
  ErrorStreams streams_;
  FixedProcess process_;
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
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIRECTORY CUTOFF\n", argv[0]);
    return 2;
  }
  BenchMachine machine(argv[1]);
  fatal::Termination termination(machine);
  fatal::DeviceErrorHandler handler(machine, termination);
  ErrorConsole console;
  trim::TextFiles files(machine, termination);
  try {
    handler.Install();
    files.RegisterClosingAction();
    trim::TrimLog(files, console, termination, "C:\\CALLER.BAK", "C:\\CALLER", argv[2]);
  } catch (const fatal::RunEnd& end) {
    return termination.Finish(end);
  }
  return 0;
}
