// A piece of the backup trimmed ahead of the trim's loop: the plain lines
// that follow the piece's first line end, as the loop would take, trim and
// filter them. Only the keep flag that the entry before the piece left is
// unknown here, so the lines before the piece's first date line are kept
// apart for the loop to keep or drop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "trim/piece_lines.h"
#include "trim/trim_filter.h"

namespace lopshear::trim {

struct TrimmedPiece {
  // The lines taken begin at start, a line start when the loop's own reading
  // comes to it, and the next line not taken begins at end (end == start:
  // none taken).
  std::size_t start = 0;
  std::size_t end = 0;
  // Where the piece begins a line: whether the plain rule reads its first
  // line (the one before start), and that line as it stands.
  bool first_line_plain = false;
  std::string first_line;
  // The new log's bytes (lines as they stand, with CR LF) of the lines before the
  // first date line, and of the kept lines from it on.
  std::string before_first_entry;
  std::string kept_entries;
  bool has_entry = false;     // a date line was taken
  bool keeps_last_entry = false;  // the keep flag after the last one
};

// Trims the lines of bytes[0, valid) that follow its first carriage return
// into piece, and finds whether the plain rule reads the first line. The filter's keep flag is left as the last date line set it;
// lines holds the line ends of a piece of valid bytes.
void TrimPiece(const std::uint8_t* bytes, std::size_t valid, TrimFilter& filter,
               PieceLines& lines, TrimmedPiece& piece);

}  // namespace lopshear::trim
