// The log path: the command tail with leading blanks dropped, up to the
// carriage return (or a NUL byte), small letters a to z in capitals.
#pragma once

#include <string>
#include <string_view>

namespace lopshear::driver {

std::string LogPath(std::string_view command_tail);

}  // namespace lopshear::driver
