// The standard handles 0 and 1 on the host. A handle is the console when it
// is the controlling terminal; then output goes to the screen as teletype
// output. Otherwise output bytes go to the descriptor as they are made, as
// DOS's console output writes them (nothing is held back while the program
// waits for a key, a child program or the disk), and write errors are
// ignored, a closed pipe included. Input is read as far as it has arrived;
// whether more has arrived can be asked without waiting for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_error_stream.h"
#include "platform/machine.h"
#include "platform/teletype.h"

namespace lopshear::platform {

class HostScreen;
class Terminal;

class HostStreams : public StandardStreams {
 public:
  // Descriptors 0 and 1.
  HostStreams(HostScreen& screen, Terminal& terminal);
  // Other descriptors in their place (tests).
  HostStreams(HostScreen& screen, Terminal& terminal, int input_fd, int output_fd);
  ~HostStreams() override;
  HostStreams(const HostStreams&) = delete;
  HostStreams& operator=(const HostStreams&) = delete;

  // Character device with the console bits (the terminal), the null device
  // bit (/dev/null), a plain character device, or a disk file on the disk
  // drive (pipes too, as redirection goes through a file on a PC).
  std::uint16_t DeviceInfo(Handle handle) override;
  bool ReadByte(std::uint8_t& byte) override;
  // A byte is buffered or can be read from the descriptor at once.
  bool InputWaiting() override;
  void WriteByte(std::uint8_t byte) override;
  void WriteErrorLine(std::string_view line) override { WriteOperatorLine(output_fd_, line); }

  // The drive that disk files report (0 = A); C by default.
  void SetDiskDrive(int drive) { disk_drive_ = drive; }

 private:
  int DescriptorOf(Handle handle) const;
  bool StdoutIsConsole();
  // Reads what the descriptor has, waiting only when nothing has arrived;
  // false at the end of input.
  bool Fill();

  Terminal& terminal_;
  Teletype teletype_;
  int input_fd_;
  int output_fd_;
  int disk_drive_ = 2;
  int stdout_console_ = -1;  // -1: not yet known
  std::vector<std::uint8_t> input_;
  std::size_t input_position_ = 0;
};

}  // namespace lopshear::platform
