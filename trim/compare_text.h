// The text order: the one rule by which the program compares texts.
#pragma once

#include <string_view>

namespace lopshear::trim {

enum class Order { kBefore, kEqual, kAfter };

// Byte by byte as unsigned values; the first differing byte decides, and a
// text that is the beginning of a longer one sorts before it. No case folding.
Order CompareText(std::string_view a, std::string_view b);

}  // namespace lopshear::trim
