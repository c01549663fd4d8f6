// Removes the spaces at the end of a log line.
#pragma once

#include <string>
#include <string_view>

namespace lopshear::trim {

// Only spaces (code 32) at the end go; tabs, other control bytes and
// spaces at the start or inside stay.
std::string_view TrimRight(std::string_view text);

// The same, in place.
void TrimRightInPlace(std::string& text);

}  // namespace lopshear::trim
