#include "trim/trim_right.h"

#include <cstdint>
#include <cstring>

namespace lopshear::trim {

namespace {

constexpr std::uint64_t kEightSpaces = 0x2020202020202020;

}  // namespace

// Log records are padded with many spaces: they are dropped eight at a time
// first.
std::string_view TrimRight(std::string_view text) {
  std::size_t length = text.size();
  while (length >= sizeof kEightSpaces) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + length - sizeof word, sizeof word);
    if (word != kEightSpaces) break;
    length -= sizeof word;
  }
  while (length > 0 && text[length - 1] == ' ') --length;
  return text.substr(0, length);
}

void TrimRightInPlace(std::string& text) { text.resize(TrimRight(text).size()); }

}  // namespace lopshear::trim
