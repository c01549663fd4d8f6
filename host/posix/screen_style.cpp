#include "host/posix/screen_style.h"

#include <cstdlib>
#include <string_view>

#include "platform/cp437.h"

namespace lopshear::posix {
namespace {

// The PC's colour order (black blue green cyan red magenta brown grey) in
// ANSI's (black red green yellow blue magenta cyan white).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint8_t kBlink = 0x80;

bool Set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

ScreenStyle StyleFor(const char* term, const char* no_color, bool utf8) {
  ScreenStyle style;
  style.utf8 = utf8;
  const std::string_view name = term != nullptr ? term : "";
  style.linux_console = name.starts_with("linux");
  // A terminal that cannot address the cursor: terminfo's dumb, or no name.
  style.teletype = name.empty() || name == "dumb";
  style.colour = !Set(no_color);
  return style;
}

ScreenStyle StyleFromEnvironment() {
  return StyleFor(std::getenv("TERM"), std::getenv("NO_COLOR"), platform::cp437::LocaleIsUtf8());
}

std::string SgrOfAttribute(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  sgr += std::to_string(((foreground & 8) != 0 ? 90 : 30) + kAnsiOfPc[foreground & 7]);
  sgr += ';';
  sgr += std::to_string(40 + kAnsiOfPc[background]);
  if ((attribute & kBlink) != 0) sgr += ";5";
  sgr += 'm';
  return sgr;
}

}  // namespace lopshear::posix
