/*
 * Copies the command tail in one pass that starts after the leading blanks; blanks inside or after
 * the path stay, and a blank tail gives an empty path.
 */
#include "driver/log_path.h"

namespace lopshear::driver {

std::string LogPath(std::string_view command_tail) {
  std::size_t start = 0;
  while (start < command_tail.size() && command_tail[start] == ' ') ++start;
  std::string path;
  for (std::size_t i = start; i < command_tail.size(); ++i) {
    const char c = command_tail[i];
    if (c == '\r' || c == '\0') break;
    path.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
  }
  return path;
}

}  // namespace lopshear::driver
