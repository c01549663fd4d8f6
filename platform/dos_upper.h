// The one upper-case rule of DOS names and words: the letters a to z
// become capitals, every other byte (code page 437's accented letters
// among them) stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace lopshear::platform {

char DosUpper(char c);
std::string DosUpper(std::string_view text);

}  // namespace lopshear::platform
