// How the terminal is spoken to: UTF-8 glyphs or plain bytes, the Linux
// console's own cursor shapes, colours or none, cursor addressing or a
// teletype.
#pragma once

#include <cstdint>
#include <string>

namespace lopshear::posix {

struct ScreenStyle {
  bool utf8 = true;            // glyphs in UTF-8 (else plain bytes)
  bool linux_console = false;  // cursor shapes by the Linux console's own sequence
  bool colour = true;          // SGR colours (else the terminal's own, blink kept)
  bool teletype = false;       // no cursor addressing: plain text line by line
};

// The style for the environment: UTF-8 by the locale, the Linux console by
// TERM=linux, a teletype when TERM is dumb, empty or unset, no colours when
// NO_COLOR is set and not empty.
ScreenStyle StyleFromEnvironment();
// The same from the given values (null for unset).
ScreenStyle StyleFor(const char* term, const char* no_color, bool utf8);

// The SGR sequence for a PC attribute byte (bits 0-3 foreground, 4-6
// background, 7 blink).
std::string SgrOfAttribute(std::uint8_t attribute);

}  // namespace lopshear::posix
