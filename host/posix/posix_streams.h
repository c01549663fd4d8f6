// The standard handles 0 and 1 on the host. A handle is the console when it
// is the controlling terminal; then each byte goes to the screen as teletype
// output, in one write. Otherwise output bytes go to the descriptor a line
// at a time (a bell at once, a long line in pieces), in one write each, and
// never later than the run's next wait: before input is read, before the
// keyboard is read or a child program runs, and at the end. So a redirected
// standard output (a file, a pipe to tee) shows the prompt while the
// program waits for its answer. Write errors are ignored, a closed pipe
// included. Input is read as far as it has arrived; whether more has
// arrived can be asked without waiting for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/posix/posix_error_stream.h"
#include "platform/machine.h"
#include "platform/teletype.h"

namespace lopshear::posix {

class PosixScreen;
class PosixTerminal;

class PosixStreams : public platform::StandardStreams {
 public:
  // Descriptors 0 and 1.
  PosixStreams(PosixScreen& screen, PosixTerminal& terminal);
  // Other descriptors in their place (tests).
  PosixStreams(PosixScreen& screen, PosixTerminal& terminal, int input_fd, int output_fd);
  ~PosixStreams() override;
  PosixStreams(const PosixStreams&) = delete;
  PosixStreams& operator=(const PosixStreams&) = delete;

  // Character device with the console bits (the terminal), the null device
  // bit (/dev/null), a plain character device, or a disk file on the disk
  // drive (pipes too, as redirection goes through a file on a PC).
  std::uint16_t DeviceInfo(platform::Handle handle) override;
  bool ReadByte(std::uint8_t& byte) override;
  // A byte is buffered or can be read from the descriptor at once.
  bool InputWaiting() override;
  void WriteByte(std::uint8_t byte) override;
  void WriteErrorLine(std::string_view line) override;
  // The lines held while standard error is the screen: for the end, once
  // the terminal has been put back.
  void WriteHeldErrorLines();

  // The drive that disk files report (0 = A); C by default.
  void SetDiskDrive(int drive) { disk_drive_ = drive; }
  // Writes the output not yet written.
  void FlushOutput();

 private:
  int DescriptorOf(platform::Handle handle) const;
  // The descriptor is the terminal that is the screen and keyboard.
  bool IsTheScreen(int fd) const;
  bool StdoutIsConsole();
  void WriteToConsole(std::uint8_t byte);
  // Reads what the descriptor has, waiting only when nothing has arrived;
  // false at the end of input.
  bool Fill();

  PosixScreen& screen_;
  PosixTerminal& terminal_;
  platform::Teletype teletype_;
  int input_fd_;
  int output_fd_;
  int disk_drive_ = 2;
  int stdout_console_ = -1;  // -1: not yet known
  std::vector<std::uint8_t> input_;
  std::size_t input_position_ = 0;
  std::string output_;
  ErrorStream error_stream_;
};

}  // namespace lopshear::posix
