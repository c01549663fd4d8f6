#include "host/windows/windows_streams.h"

#include <string>

#include "host/windows/wide_text.h"
#include "host/windows/windows_names.h"

namespace lopshear::windows {

namespace info = platform::device_info;

namespace {

constexpr std::size_t kBufferSize = 4096;

// GetConsoleMode succeeds only on a console handle, so its success is the answer and the mode is
// dropped. GetFileType would not do: NUL is a character device too.
bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

bool Usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

void WriteIgnoringErrors(HANDLE handle, const char* bytes, std::size_t count) {
  while (count > 0) {
    DWORD written = 0;
    // WriteFile may take fewer bytes than asked, hence the loop; stopping at 0 written keeps it
    // from running forever.
    if (!WriteFile(handle, bytes, static_cast<DWORD>(count), &written, nullptr) || written == 0) return;
    bytes += written;
    count -= written;
  }
}

// Bytes of a disk file after its position: whether a read would not wait.
bool DiskFileHasMore(HANDLE handle) {
  LARGE_INTEGER size{};
  LARGE_INTEGER position{};
  if (!GetFileSizeEx(handle, &size)) return false;
  // A move by 0 from the current position only reports the position.
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) return false;
  return position.QuadPart < size.QuadPart;
}

}  // namespace

WindowsStreams::WindowsStreams(platform::Screen& screen)
    : screen_(screen), teletype_(screen), input_(GetStdHandle(STD_INPUT_HANDLE)), output_(GetStdHandle(STD_OUTPUT_HANDLE)) {}

std::uint16_t WindowsStreams::DeviceInfo(platform::Handle handle) {
  HANDLE windows_handle = handle == platform::kStdin ? input_ : output_;
  if (!Usable(windows_handle)) return info::kCharacterDevice | info::kNullDevice;  // closed
  if (IsConsoleHandle(windows_handle)) return info::kCharacterDevice | info::kConsoleInput | info::kConsoleOutput;
  if (GetFileType(windows_handle) == FILE_TYPE_CHAR) return info::kCharacterDevice | info::kNullDevice;
  // The character device bit stays clear here, so IsConsole is false even for drive 2 (C), whose
  // number equals kConsoleOutput.
  return static_cast<std::uint16_t>(CurrentDriveNumber() & info::kDriveMask);
}

bool WindowsStreams::ReadByte(std::uint8_t& byte) {
  if (input_position_ >= input_bytes_.size() && !Fill()) return false;
  byte = input_bytes_[input_position_++];
  return true;
}

bool WindowsStreams::InputWaiting() {
  if (input_position_ < input_bytes_.size()) return true;
  if (!Usable(input_)) return false;
  switch (GetFileType(input_)) {
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      // Peeking takes nothing from the pipe; with bytes there, the read in Fill returns without
      // waiting.
      if (!PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr) || available == 0) return false;
      return Fill();
    }
    case FILE_TYPE_DISK: return DiskFileHasMore(input_) && Fill();
    default: return false;
  }
}

bool WindowsStreams::Fill() {
  // Bytes not yet read are lost here, so callers come only when the buffer is used up. It is
  // opened to full size for the read, then cut to what came.
  input_bytes_.resize(kBufferSize);
  input_position_ = 0;
  DWORD got = 0;
  if (!Usable(input_) || !ReadFile(input_, input_bytes_.data(), static_cast<DWORD>(kBufferSize), &got, nullptr)) {
    got = 0;
  }
  input_bytes_.resize(got);
  return got > 0;
}

// Each byte goes out at once: a redirected standard output shows the prompt
// while the program waits for its answer.
void WindowsStreams::WriteByte(std::uint8_t byte) {
  if (StdoutIsConsole()) {
    teletype_.Put(byte);
    return;
  }
  if (!Usable(output_)) return;
  const char character = static_cast<char>(byte);
  WriteIgnoringErrors(output_, &character, 1);
}

// On the console a line would be drawn into the run's screen, so there it
// waits for the end of the run; anywhere else it goes out at once.
void WindowsStreams::WriteErrorLine(std::string_view line) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (!Usable(error)) return;
  if (IsConsoleHandle(error)) {
    held_error_lines_.emplace_back(line);
    return;
  }
  std::string text(line);
  text += '\n';
  WriteIgnoringErrors(error, text.data(), text.size());
}

void WindowsStreams::WriteHeldErrorLines() {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (held_error_lines_.empty() || !Usable(error)) return;
  std::string text = screen_.Cursor().column == 1 ? "" : "\r\n";
  for (const std::string& line : held_error_lines_) text += line + "\r\n";
  held_error_lines_.clear();
  const std::wstring wide = WideFromUtf8(text);
  DWORD written = 0;
  WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

bool WindowsStreams::StdoutIsConsole() {
  if (stdout_console_ < 0) stdout_console_ = info::IsConsole(DeviceInfo(platform::kStdout), info::kConsoleOutput) ? 1 : 0;
  return stdout_console_ == 1;
}

}  // namespace lopshear::windows
