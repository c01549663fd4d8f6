// The standard handles 0 and 1 on the host. A handle is the console when it
// is the controlling terminal; then output goes to the screen as teletype
// output. Otherwise output bytes go to the descriptor through a buffer
// (flushed when full, before input is read, by Flush, and at exit), and
// write errors are ignored, a closed pipe included.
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
  void WriteByte(std::uint8_t byte) override;
  void WriteErrorLine(std::string_view line) override { WriteOperatorLine(output_fd_, line); }

  // Writes out what is buffered for standard output (before a child program
  // runs, for instance).
  void Flush();
  // The drive that disk files report (0 = A); C by default.
  void SetDiskDrive(int drive) { disk_drive_ = drive; }

 private:
  int DescriptorOf(Handle handle) const;
  bool StdoutIsConsole();

  Terminal& terminal_;
  Teletype teletype_;
  int input_fd_;
  int output_fd_;
  int disk_drive_ = 2;
  int stdout_console_ = -1;  // -1: not yet known
  std::string output_;
  std::vector<std::uint8_t> input_;
  std::size_t input_position_ = 0;
};

}  // namespace lopshear::platform
