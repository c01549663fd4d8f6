/*
 * Converts between PC bytes and Unicode through two fixed tables, and builds from them the text
 * that a terminal is sent. ToUnicode alone reads the tables: FromUnicode searches by calling it
 * for one byte after another, and AppendGlyph passes its result on to AppendUtf8 when the terminal
 * takes UTF-8. The locale functions work out such a UTF-8 flag from the environment's settings.
 */
#include "platform/cp437.h"

#include <array>
#include <cstdlib>
#include <string_view>

namespace lopshear::platform::cp437 {
namespace {

// Glyphs of the bytes 0 to 31 and 127 to 255; 32 to 126 are ASCII.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Index 0 is byte 127, so byte 0x80 is at index 1 (U+00C7) and byte 255 at index 128.
constexpr std::array<char32_t, 129> kHighGlyphs = {
    0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Case, '-' and '_' are ignored: "en_US.UTF-8" becomes "enus.utf8", which holds "utf8".
bool NamesUtf8(std::string_view value) {
  std::string lowered;
  for (char c : value) {
    if (c == '-' || c == '_') continue;
    lowered.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return lowered.find("utf8") != std::string::npos;
}

}  // namespace

char32_t ToUnicode(std::uint8_t byte) {
  if (byte < 0x20) return kLowGlyphs[byte];
  if (byte < 0x7F) return byte;
  return kHighGlyphs[byte - 0x7F];
}

bool FromUnicode(char32_t code_point, std::uint8_t& byte) {
  if (code_point >= 0x20 && code_point < 0x7F) {
    byte = static_cast<std::uint8_t>(code_point);
    return true;
  }
  // The search starts at 1 because byte 0 shares its blank glyph with 0x20, which is answered
  // above. When nothing matches, byte is left as it was.
  for (int value = 1; value < 256; ++value) {
    if (value >= 0x20 && value < 0x7F) continue;
    if (ToUnicode(static_cast<std::uint8_t>(value)) == code_point) {
      byte = static_cast<std::uint8_t>(value);
      return true;
    }
  }
  return false;
}

// The lead byte tells the length, and each later byte carries six bits: U+2551 goes out as E2 95
// 91.
void AppendUtf8(std::string& out, char32_t code_point) {
  const auto put = [&out](unsigned value) { out.push_back(static_cast<char>(value)); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
}

void AppendGlyph(std::string& out, std::uint8_t byte, bool utf8) {
  if (utf8) {
    AppendUtf8(out, ToUnicode(byte));
    return;
  }
  // Without this case byte 0 would count as a control below and show as '?' instead of a blank.
  if (byte == 0) {
    out.push_back(' ');
    return;
  }
  // 0x9B, for example, can start a control sequence on a terminal, so it must not go out raw.
  const bool acted_on = byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0);
  out.push_back(acted_on ? '?' : static_cast<char>(byte));
}

bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* value : {lc_all, lc_ctype, lang}) {
    // The first value set decides even when it says no: LC_ALL "C" gives false although LANG is
    // "en_US.UTF-8".
    if (value != nullptr && *value != '\0') return NamesUtf8(value);
  }
  return false;
}

bool LocaleIsUtf8() {
  return LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

}  // namespace lopshear::platform::cp437
