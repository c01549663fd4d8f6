// The standard handles 0 and 1 on Windows. A handle is the console when it
// is a console handle; then output goes to the screen as teletype output.
// Otherwise output bytes go to the handle as they are made, write errors
// ignored (a closed pipe included), and input is read as far as it has
// arrived. Pipes and files count as disk files, as redirection goes
// through a file on a PC.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "platform/teletype.h"

namespace lopshear::windows {

class WindowsStreams : public platform::StandardStreams {
 public:
  explicit WindowsStreams(platform::Screen& screen);

  std::uint16_t DeviceInfo(platform::Handle handle) override;
  bool ReadByte(std::uint8_t& byte) override;
  bool InputWaiting() override;
  void WriteByte(std::uint8_t byte) override;
  void WriteErrorLine(std::string_view line) override;

 private:
  bool StdoutIsConsole();
  bool Fill();

  platform::Teletype teletype_;
  HANDLE input_;
  HANDLE output_;
  int stdout_console_ = -1;  // -1: not yet known
  std::vector<std::uint8_t> input_bytes_;
  std::size_t input_position_ = 0;
};

// Whether lines on standard error are seen apart from standard output: not
// when standard error is the console (which shows the report already), nor
// when it is the same file as standard output.
bool ErrorStreamIsSeparate(HANDLE error, HANDLE output);

}  // namespace lopshear::windows
