// The PC's character set (code page 437) as Unicode, for drawing the screen
// on a terminal: bytes 0 to 255 each have a glyph, the control codes too.
#pragma once

#include <cstdint>
#include <string>

namespace lopshear::platform::cp437 {

// The glyph of a byte (byte 0 shows as a blank).
char32_t ToUnicode(std::uint8_t byte);

// The byte whose glyph is the code point; false when the PC has none.
bool FromUnicode(char32_t code_point, std::uint8_t& byte);

void AppendUtf8(std::string& out, char32_t code_point);

// The byte as a terminal shows it: its glyph in UTF-8 on a UTF-8 terminal;
// otherwise the byte itself, with the codes a terminal would act on (C0 and
// C1 controls, DEL) replaced by '?'.
void AppendGlyph(std::string& out, std::uint8_t byte, bool utf8);

// Whether the locale's character type is UTF-8: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty decides (null for unset).
bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang);
// The same, from the process's environment.
bool LocaleIsUtf8();

}  // namespace lopshear::platform::cp437
