// The lines of a disk file's buffer that lie whole in it and that the plain
// rule reads (a carriage return ends the line, a line feed after it goes with
// it), found by one scan of the buffer from a line's start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "trim/text_bytes.h"

namespace lopshear::trim {

class PieceLines {
 public:
  // Room for the line ends of a buffer of this many bytes.
  explicit PieceLines(std::size_t buffer_bytes);

  // The buffer was refilled, or a line was read past this object: the next
  // call scans again from where it is asked to begin.
  void Forget() { scanned_ = false; }

  // Where the line that begins at position ends: the position of its
  // carriage return, which is followed by at least one more byte of the
  // buffer (a line feed that goes with it is never in the next piece).
  // False when the exact rules must read the line: it holds a NUL, the end
  // mark or a line feed that no carriage return precedes, or it runs to the
  // end of the buffer. Calls follow the lines one after the other.
  bool NextLineEnd(const std::uint8_t* bytes, std::size_t position, std::size_t valid,
                   std::size_t& line_end) {
    if (!scanned_) Scan(bytes, position, valid);
    if (next_ == count_) return false;
    const std::size_t end = line_ends_[next_];
    if (end + 1 >= valid) return false;
    ++next_;
    line_end = end;
    return true;
  }

 private:
  void Scan(const std::uint8_t* bytes, std::size_t from, std::size_t valid);

  // Unset until a scan stores into it: a small file touches little of it.
  std::unique_ptr<std::uint32_t[]> line_ends_;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  bool scanned_ = false;
};

// The line that begins at position, taken where it lies when the plain rule
// reads it and it is at most longest bytes long: position then lies past its
// line end. False otherwise (lines must then be found again, Forget).
inline bool TakePlainLine(PieceLines& lines, const std::uint8_t* bytes, std::size_t& position,
                          std::size_t valid, std::size_t longest, std::string_view& line) {
  std::size_t end = 0;
  if (!lines.NextLineEnd(bytes, position, valid, end) || end - position > longest) return false;
  line = {reinterpret_cast<const char*>(bytes + position), end - position};
  position = bytes[end + 1] == kLineFeed ? end + 2 : end + 1;
  return true;
}

}  // namespace lopshear::trim
