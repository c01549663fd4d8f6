// Text of the given length in which every byte's place can be told from the
// bytes around it ("0,1,2,..."), so that a piece out of order or lost shows.
#pragma once

#include <cstddef>
#include <string>

namespace lopshear::sim {

inline std::string NumberedText(std::size_t length) {
  std::string text;
  for (std::size_t n = 0; text.size() < length; ++n) text += std::to_string(n) + ",";
  text.resize(length);
  return text;
}

}  // namespace lopshear::sim
