#include "trim/text_files.h"

#include <algorithm>
#include <cstring>

namespace lopshear::trim {

namespace error = fatal::error;
namespace dos_error = platform::dos_error;

namespace {

// The first NUL byte or end mark (disk files only) from position on, or the
// end of the buffer. These are rare in a log, so one search serves many lines.
std::size_t FindNulOrEndMark(const std::uint8_t* buffer, std::size_t position,
                             std::size_t valid, bool device) {
  std::size_t found = valid;
  if (const void* nul = std::memchr(buffer + position, kNul, found - position))
    found = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - buffer);
  if (device) return found;
  if (const void* mark = std::memchr(buffer + position, kEndMark, found - position))
    found = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - buffer);
  return found;
}

// The first byte of [position, limit) with the value, or limit.
std::size_t FindByte(const std::uint8_t* buffer, std::size_t position, std::size_t limit,
                     std::uint8_t value) {
  const void* found = std::memchr(buffer + position, value, limit - position);
  if (found == nullptr) return limit;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - buffer);
}

}  // namespace

bool TextFiles::AtEndAfterRead(int file_number) {
  TextFile& file = FileFor(file_number, FileMode::kInput, error::kBadFileMode);
  if (!file.data_may_follow) return true;
  if (HasBufferedByte(file)) return false;  // no system call
  try {
    std::uint8_t byte = 0;
    if (!ReadByte(file, byte)) return true;
    --file.position;  // put back for the next read
    return false;
  } catch (const fatal::DeviceFailure& failure) {
    Drop(file, failure.error_code);
  }
}

std::string TextFiles::ReadLine(int file_number) {
  std::string line;
  ReadLineInto(file_number, line);
  return line;
}

void TextFiles::ReadLineInto(int file_number, std::string& line) {
  TextFile& file = FileFor(file_number, FileMode::kInput, error::kInputPastEnd);
  ReadExactly(file, line);
}

// The first call switches a disk file to pieces; most lines of a piece are
// then taken where they lie, without this call (see ReadLineView).
std::string_view TextFiles::ReadLineViewExactly(int file_number, std::string& storage) {
  TextFile& file = FileFor(file_number, FileMode::kInput, error::kInputPastEnd);
  if (!file.device && !file.piece_lines) {
    ReadInPieces(file);
    std::string_view line;
    if (TakeLineOfPiece(file, line)) return line;
  }
  ReadExactly(file, storage);
  return storage;
}

// What is in the buffer stays; the reads from now on fill a whole piece.
void TextFiles::ReadInPieces(TextFile& file) {
  file.capacity = kPieceSize;
  file.buffer.resize(kPieceSize);
  file.piece_lines.emplace(kPieceSize);
}

void TextFiles::ReadExactly(TextFile& file, std::string& line) {
  line.clear();
  try {
    CollectLine(file, line);
  } catch (const fatal::DeviceFailure& failure) {
    Drop(file, failure.error_code);
  }
  // The piece's lines are found again from where this line ended.
  if (file.piece_lines) file.piece_lines->Forget();
}

// One byte, or false at the end: the physical end, or the end mark (left
// unread) in a disk file. The end, once met, stays.
bool TextFiles::ReadByte(TextFile& file, std::uint8_t& byte) {
  if (!file.data_may_follow) return false;
  if (file.position >= file.valid && !FillBuffer(file)) return false;
  byte = file.buffer[file.position];
  if (byte == kEndMark && !file.device) {
    file.data_may_follow = false;
    return false;
  }
  ++file.position;
  return true;
}

bool TextFiles::FillBuffer(TextFile& file) {
  std::size_t done = 0;
  if (file.source != nullptr) {
    done = file.source->ReadNext(file.buffer, file.capacity);
  } else {
    const int result = files_.Read(file.handle, file.buffer.data(), file.capacity, done);
    if (result != dos_error::kNone) Drop(file, RefusalError(file));
  }
  if (done == 0) {
    file.data_may_follow = false;
    return false;
  }
  file.valid = std::min(done, file.capacity);
  file.position = 0;
  file.nul_or_end_mark_known = false;
  if (file.piece_lines) file.piece_lines->Forget();
  return true;
}

// A carriage return ends the line (a line feed right after it goes with it).
// A line feed is part of the line, and so is a carriage return that follows
// line feeds directly. NUL bytes are dropped. The end of the file ends the
// line with what was collected.
void TextFiles::CollectLine(TextFile& file, std::string& line) {
  std::uint8_t byte = 0;
  if (!HasBufferedByte(file)) {
    if (!ReadByte(file, byte)) Fail(error::kInputPastEnd);
    --file.position;  // the loop below takes it again
  }
  bool after_line_feed = false;
  for (;;) {
    if (!file.data_may_follow) return;
    if (file.position >= file.valid && !FillBuffer(file)) return;
    const std::size_t special = NextSpecialByte(file);
    if (special > file.position) {
      AppendToLine(line, file.buffer.data() + file.position, special - file.position);
      file.position = special;
      after_line_feed = false;
    }
    if (special == file.valid) continue;
    byte = file.buffer[special];
    if (byte == kEndMark) {  // left unread; nothing after it is ever read
      file.data_may_follow = false;
      return;
    }
    ++file.position;
    if (byte == kNul) continue;
    if (byte == kLineFeed || after_line_feed) {
      AppendToLine(line, &byte, 1);
      after_line_feed = byte == kLineFeed;
      continue;
    }
    // A carriage return that ends the line; a line feed after it is consumed.
    if (file.position < file.valid) {
      if (file.buffer[file.position] == kLineFeed) ++file.position;
      return;
    }
    std::uint8_t next = 0;
    if (ReadByte(file, next) && next != kLineFeed) --file.position;
    return;
  }
}

// The position of the first byte from the read position on that ends a run
// of ordinary line bytes (CR, LF, NUL, and the end mark of a disk file), or
// the end of the buffer.
std::size_t TextFiles::NextSpecialByte(TextFile& file) {
  const std::uint8_t* buffer = file.buffer.data();
  if (!file.nul_or_end_mark_known || file.next_nul_or_end_mark < file.position) {
    file.next_nul_or_end_mark = FindNulOrEndMark(buffer, file.position, file.valid, file.device);
    file.nul_or_end_mark_known = true;
  }
  const std::size_t carriage_return =
      FindByte(buffer, file.position, file.next_nul_or_end_mark, kCarriageReturn);
  return FindByte(buffer, file.position, carriage_return, kLineFeed);
}

void TextFiles::AppendToLine(std::string& line, const std::uint8_t* bytes, std::size_t count) {
  if (line.size() + count > kLongestLine) Fail(error::kIllegalFunctionCall);
  line.append(reinterpret_cast<const char*>(bytes), count);
}

}  // namespace lopshear::trim
