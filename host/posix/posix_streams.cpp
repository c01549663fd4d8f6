#include "host/posix/posix_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "host/posix/posix_plain_write.h"
#include "host/posix/posix_screen.h"
#include "host/posix/posix_terminal.h"
#include "host/posix/posix_terminal_check.h"

namespace lopshear::posix {
namespace {

namespace info = platform::device_info;
using platform::Handle;
using platform::kStdin;
using platform::kStdout;
constexpr std::size_t kBufferSize = 4096;
// Output without line ends goes out in pieces of this size.
constexpr std::size_t kOutputPiece = 4096;

bool SameCharacterDevice(int fd, int other_fd) {
  struct stat first {};
  struct stat second {};
  if (fstat(fd, &first) != 0 || fstat(other_fd, &second) != 0) return false;
  return S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

bool IsNullDevice(const struct stat& status) {
  struct stat null_device {};
  return S_ISCHR(status.st_mode) && stat("/dev/null", &null_device) == 0 &&
         S_ISCHR(null_device.st_mode) && status.st_rdev == null_device.st_rdev;
}

}  // namespace

PosixStreams::PosixStreams(PosixScreen& screen, PosixTerminal& terminal)
    : PosixStreams(screen, terminal, STDIN_FILENO, STDOUT_FILENO) {}

PosixStreams::PosixStreams(PosixScreen& screen, PosixTerminal& terminal, int input_fd,
                           int output_fd)
    : screen_(screen),
      terminal_(terminal),
      teletype_(screen),
      input_fd_(input_fd),
      output_fd_(output_fd) {
  terminal_.AddFlushBeforeWait(this, [this] { FlushOutput(); });
}

PosixStreams::~PosixStreams() {
  terminal_.RemoveFlushBeforeWait(this);
  FlushOutput();
}

std::uint16_t PosixStreams::DeviceInfo(Handle handle) {
  const int fd = DescriptorOf(handle);
  struct stat status {};
  if (fstat(fd, &status) != 0) return info::kCharacterDevice | info::kNullDevice;  // closed
  if (IsTheScreen(fd)) return info::kCharacterDevice | info::kConsoleInput | info::kConsoleOutput;
  if (IsNullDevice(status)) return info::kCharacterDevice | info::kNullDevice;
  if (S_ISCHR(status.st_mode)) return info::kCharacterDevice;
  return static_cast<std::uint16_t>(disk_drive_ & info::kDriveMask);
}

// What was written goes out before the run waits for input.
bool PosixStreams::ReadByte(std::uint8_t& byte) {
  if (input_position_ >= input_.size()) {
    terminal_.FlushBeforeWait();
    if (!Fill()) return false;
  }
  byte = input_[input_position_++];
  return true;
}

// A read that cannot block: the descriptor has input (or its end) to give.
bool PosixStreams::InputWaiting() {
  if (input_position_ < input_.size()) return true;
  pollfd in{input_fd_, POLLIN, 0};
  int ready = 0;
  do {
    ready = poll(&in, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0 || (in.revents & POLLNVAL) != 0) return false;
  return Fill();
}

// One read of what has arrived (up to a buffer's worth); it waits only when
// nothing has.
bool PosixStreams::Fill() {
  input_.resize(kBufferSize);
  ssize_t got = 0;
  do {
    got = ::read(input_fd_, input_.data(), input_.size());
  } while (got < 0 && errno == EINTR);
  input_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  input_position_ = 0;
  return !input_.empty();
}

// A line end ends a piece of output, and a bell is heard at once.
void PosixStreams::WriteByte(std::uint8_t byte) {
  if (StdoutIsConsole()) {
    WriteToConsole(byte);
    return;
  }
  output_.push_back(static_cast<char>(byte));
  if (byte == '\n' || byte == '\a' || output_.size() >= kOutputPiece) FlushOutput();
}

void PosixStreams::WriteErrorLine(std::string_view line) {
  FlushOutput();
  if (IsTheScreen(STDERR_FILENO)) {
    error_stream_.Hold(line);
  } else {
    error_stream_.Write(line);
  }
}

void PosixStreams::WriteHeldErrorLines() {
  error_stream_.WriteHeld(screen_.Cursor().column == 1);
}

void PosixStreams::FlushOutput() {
  if (output_.empty()) return;
  WriteIgnoringErrors(output_fd_, output_.data(), output_.size());
  output_.clear();
}

// Teletype output makes several screen calls for each byte: the screen
// holds their writes, and they go out together. Each byte goes out before
// the next call, as the program may wait without a word to the console
// (a pause before a key wait).
void PosixStreams::WriteToConsole(std::uint8_t byte) {
  screen_.HoldOutput();
  teletype_.Put(byte);
  screen_.ReleaseOutput();
  terminal_.Flush();
}

bool PosixStreams::IsTheScreen(int fd) const {
  return terminal_.Present() && isatty(fd) &&
         (IsControllingTerminal(fd) || SameCharacterDevice(fd, terminal_.Descriptor()));
}

int PosixStreams::DescriptorOf(Handle handle) const {
  if (handle == kStdin) return input_fd_;
  if (handle == kStdout) return output_fd_;
  return handle;
}

bool PosixStreams::StdoutIsConsole() {
  if (stdout_console_ < 0)
    stdout_console_ = info::IsConsole(DeviceInfo(kStdout), info::kConsoleOutput) ? 1 : 0;
  return stdout_console_ == 1;
}

}  // namespace lopshear::posix
