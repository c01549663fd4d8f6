/*
 * Fills the line-end table with one scan and rewinds the cursor, so NextLineEnd hands out
 * positions without searching the bytes again.
 */
#include "trim/piece_lines.h"

#include "trim/line_scan.h"

namespace lopshear::trim {

PieceLines::PieceLines(std::size_t buffer_bytes)
    : line_ends_(std::make_unique_for_overwrite<std::uint32_t[]>(buffer_bytes)) {}

void PieceLines::Scan(const std::uint8_t* bytes, std::size_t from, std::size_t valid) {
  count_ = ScanPiece(bytes, from, valid, line_ends_.get()).line_end_count;
  next_ = 0;
  scanned_ = true;
}

}  // namespace lopshear::trim
