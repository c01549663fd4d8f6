// The standard handles 0 and 1 on Windows. A handle is the console when it
// is a console handle; then output goes to the screen as teletype output.
// Otherwise output bytes go to the handle as they are made, write errors
// ignored (a closed pipe included), and input is read as far as it has
// arrived. Pipes and files count as disk files, as redirection goes
// through a file on a PC.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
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
  // The lines held while standard error is the console: for the end, once
  // the console's modes have been put back.
  void WriteHeldErrorLines();

 private:
  bool StdoutIsConsole();
  bool Fill();

  platform::Screen& screen_;
  platform::Teletype teletype_;
  HANDLE input_;
  HANDLE output_;
  int stdout_console_ = -1;  // -1: not yet known
  std::vector<std::uint8_t> input_bytes_;
  std::size_t input_position_ = 0;
  std::vector<std::string> held_error_lines_;
};

}  // namespace lopshear::windows
