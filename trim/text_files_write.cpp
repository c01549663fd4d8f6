#include "trim/text_files.h"

#include <algorithm>
#include <cstring>

namespace lopshear::trim {

namespace error = fatal::error;
namespace dos_error = platform::dos_error;

namespace {

constexpr std::uint8_t kLineEnd[] = {kCarriageReturn, kLineFeed};

}  // namespace

// A line that does not fit the rest of the buffer, or any line to a device.
void TextFiles::WriteLineInParts(int file_number, std::string_view text) {
  TextFile& file = FileFor(file_number, FileMode::kOutput, error::kBadFileMode);
  try {
    PutBytes(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    PutBytes(file, kLineEnd, sizeof kLineEnd);
  } catch (const fatal::DeviceFailure& failure) {
    Drop(file, failure.error_code);
  }
}

// A full buffer is written only when another byte comes, so the last block
// always waits for the closing.
void TextFiles::PutBytes(TextFile& file, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    if (file.device && *bytes == kEndMark) {  // not passed on to a device
      ++bytes;
      --count;
      continue;
    }
    if (file.unwritten == file.capacity) WriteBlock(file);
    // A whole block with more bytes behind it goes to the system from where
    // it lies: the same block as through the buffer.
    if (!file.device && file.unwritten == 0 && count > file.capacity) {
      WriteOut(file, bytes, file.capacity);
      bytes += file.capacity;
      count -= file.capacity;
      continue;
    }
    std::size_t part = std::min(count, file.capacity - file.unwritten);
    if (file.device) part = 1;
    std::memcpy(file.buffer.data() + file.unwritten, bytes, part);
    file.unwritten += part;
    bytes += part;
    count -= part;
  }
}

void TextFiles::WriteBlock(TextFile& file) {
  WriteOut(file, file.buffer.data(), file.unwritten);
  file.unwritten = 0;
}

void TextFiles::WriteOut(TextFile& file, const std::uint8_t* bytes, std::size_t count) {
  EmptyIfDue(file);
  std::size_t done = 0;
  const int result = files_.Write(file.handle, bytes, count, done);
  if (result != dos_error::kNone) Drop(file, RefusalError(file, result));
  if (done < count) {
    // A disk that takes fewer bytes is full; a console output device may
    // fall short by exactly one byte.
    if (!file.device) Drop(file, error::kDiskFull);
    if (!file.console_output || done + 1 != count) Drop(file, error::kDeviceIoError);
  }
}

// The old contents go when the first block is written or at closing: the
// system cuts a file where a write of zero bytes is asked for, here at its
// start.
void TextFiles::EmptyIfDue(TextFile& file) {
  if (!file.emptying_due) return;
  std::size_t done = 0;
  const int result = files_.Write(file.handle, file.buffer.data(), 0, done);
  if (result != dos_error::kNone) Drop(file, RefusalError(file, result));
  file.emptying_due = false;
}

}  // namespace lopshear::trim
