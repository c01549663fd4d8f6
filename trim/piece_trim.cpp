#include "trim/piece_trim.h"

#include <cstring>

#include "trim/text_files.h"
#include "trim/trim_right.h"

namespace lopshear::trim {

namespace {

// The first line of the piece, when it begins one: it ends at the first
// carriage return; the plain rule reads it when it holds no NUL, end mark or
// line feed, is not too long, and a byte follows its carriage return. Sets
// start to where the next line begins (valid when there is no carriage
// return), and returns the first line's end, or 0.
std::size_t FirstLine(const std::uint8_t* bytes, std::size_t valid, std::size_t& start) {
  const void* found = std::memchr(bytes, kCarriageReturn, valid);
  if (found == nullptr) {
    start = valid;
    return 0;
  }
  const auto end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes);
  start = end + 1;
  if (start < valid && bytes[start] == kLineFeed) ++start;
  if (end + 1 >= valid || end == 0 || end > kLongestLine) return 0;
  for (const std::uint8_t special : {kNul, kEndMark, kLineFeed}) {
    if (std::memchr(bytes, special, end) != nullptr) return 0;
  }
  return end;
}

void Append(std::string& to, std::string_view line) {
  to.append(line);
  to.push_back(static_cast<char>(kCarriageReturn));
  to.push_back(static_cast<char>(kLineFeed));
}

}  // namespace

void TrimPiece(const std::uint8_t* bytes, std::size_t valid, TrimFilter& filter,
               PieceLines& lines, TrimmedPiece& piece) {
  piece.before_first_entry.clear();
  piece.kept_entries.clear();
  piece.has_entry = false;
  const std::size_t first_line_end = FirstLine(bytes, valid, piece.start);
  piece.first_line_plain = first_line_end != 0;
  piece.first_line.assign(reinterpret_cast<const char*>(bytes),
                          piece.first_line_plain ? first_line_end : 0);
  std::size_t position = piece.start;
  lines.Forget();
  std::string_view line;
  while (position < valid && TakePlainLine(lines, bytes, position, valid, kLongestLine, line)) {
    const std::string_view tested = TrimRight(line);
    if (!piece.has_entry && !filter.StartsEntry(tested)) {
      Append(piece.before_first_entry, line);
      continue;
    }
    piece.has_entry = true;
    if (filter.Admit(tested)) Append(piece.kept_entries, line);
  }
  piece.end = position;
  piece.keeps_last_entry = filter.keeping();
}

}  // namespace lopshear::trim
