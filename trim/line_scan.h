// The line ends of a piece of a disk file, found in one pass over its bytes
// with the processor's vector instructions where it has them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lopshear::trim {

// What one pass over a piece found.
struct PieceScan {
  // Carriage returns stored, in order: each ends a line.
  std::size_t line_end_count = 0;
  // The first byte that only the exact reading rules take (a NUL, the end
  // mark, or a line feed not directly after a carriage return), or the end
  // of the range when there is none.
  std::size_t stop = 0;
};

// Scans bytes[from, to), from the start of a line: a line feed at from is
// part of the line and so stops the scan. Stores the position of every
// carriage return before the stop in line_ends, which must have room for
// to - from positions. Before the stop, every carriage return ends a line
// and every line feed goes with the carriage return before it.
PieceScan ScanPiece(const std::uint8_t* bytes, std::size_t from, std::size_t to,
                    std::uint32_t* line_ends);

// The ways the pass can be made; ScanPiece takes the fastest this
// processor has. Each is callable on its own so that tests can compare them.
enum class ScanMethod { kBytes, kSse2, kAvx2 };
bool ProcessorHas(ScanMethod method);
PieceScan ScanPieceWith(ScanMethod method, const std::uint8_t* bytes, std::size_t from,
                        std::size_t to, std::uint32_t* line_ends);

}  // namespace lopshear::trim
