#include "trim/trim_right.h"

namespace lopshear::trim {

std::string_view TrimRight(std::string_view text) {
  std::size_t length = text.size();
  while (length > 0 && text[length - 1] == ' ') --length;
  return text.substr(0, length);
}

void TrimRightInPlace(std::string& text) { text.resize(TrimRight(text).size()); }

}  // namespace lopshear::trim
