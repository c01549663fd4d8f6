// Removes the spaces at the end of a log line. Inline: the trim calls it for
// every line.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lopshear::trim {

namespace trim_right_detail {

constexpr std::uint64_t kEightSpaces = 0x2020202020202020;

// How many of the eight bytes before end are spaces at the end.
inline std::size_t SpacesEndingWord(const char* end) {
  std::uint64_t word = 0;
  std::memcpy(&word, end - sizeof word, sizeof word);
  const std::uint64_t differs = word ^ kEightSpaces;
  // The last byte of the text is the word's most significant on a
  // little-endian machine, its least significant on a big-endian one.
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countl_zero(differs)) / 8;
  } else {
    return static_cast<std::size_t>(std::countr_zero(differs)) / 8;
  }
}

}  // namespace trim_right_detail

// Only spaces (code 32) at the end go; tabs, other control bytes and
// spaces at the start or inside stay. Log records are padded with many
// spaces: they are looked at eight at a time.
inline std::string_view TrimRight(std::string_view text) {
  std::size_t length = text.size();
  while (length >= sizeof trim_right_detail::kEightSpaces) {
    const std::size_t spaces = trim_right_detail::SpacesEndingWord(text.data() + length);
    length -= spaces;
    if (spaces < sizeof trim_right_detail::kEightSpaces) return text.substr(0, length);
  }
  while (length > 0 && text[length - 1] == ' ') --length;
  return text.substr(0, length);
}

// The same, in place.
inline void TrimRightInPlace(std::string& text) { text.resize(TrimRight(text).size()); }

}  // namespace lopshear::trim
