#include "trim/piece_lines.h"

#include "trim/line_scan.h"

namespace lopshear::trim {

PieceLines::PieceLines(std::size_t buffer_bytes) : line_ends_(buffer_bytes) {}

bool PieceLines::NextLineEnd(const std::uint8_t* bytes, std::size_t position, std::size_t valid,
                             std::size_t& line_end) {
  if (!scanned_) {
    count_ = ScanPiece(bytes, position, valid, line_ends_.data()).line_end_count;
    next_ = 0;
    scanned_ = true;
  }
  if (next_ == count_) return false;
  const std::size_t end = line_ends_[next_];
  if (end + 1 >= valid) return false;
  ++next_;
  line_end = end;
  return true;
}

}  // namespace lopshear::trim
