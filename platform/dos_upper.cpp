/*
 * Capitalises by byte range instead of locale, so a name gives the same capitals on every host.
 */
#include "platform/dos_upper.h"

namespace lopshear::platform {

char DosUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string DosUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = DosUpper(c);
  return out;
}

}  // namespace lopshear::platform
