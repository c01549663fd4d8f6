/*
 * Checks the mapping between PC bytes and Unicode in both directions, the output of single bytes
 * as UTF-8 or as plain bytes, and the choice between those two from the locale variables.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lopshear::platform::cp437 {
namespace {

TEST(Cp437, KnownGlyphs) {
  struct Glyph {
    std::uint8_t byte;
    char32_t code_point;
  };
  const Glyph glyphs[] = {{0x01, 0x263A}, {0x03, 0x2665}, {0x1B, 0x2190}, {0x41, 'A'},
                          {0x7F, 0x2302}, {0x80, 0x00C7}, {0x84, 0x00E4}, {0xB3, 0x2502},
                          {0xC4, 0x2500}, {0xC9, 0x2554}, {0xDB, 0x2588}, {0xE1, 0x00DF},
                          {0xFE, 0x25A0}, {0xFF, 0x00A0}};
  for (const Glyph& glyph : glyphs) {
    EXPECT_EQ(ToUnicode(glyph.byte), glyph.code_point) << int(glyph.byte);
    std::uint8_t back = 0;
    ASSERT_TRUE(FromUnicode(glyph.code_point, back)) << int(glyph.byte);
    EXPECT_EQ(back, glyph.byte);
  }
}

TEST(Cp437, EveryByteHasItsOwnGlyphAndComesBack) {
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 is a special case: AppendGlyph shows it as a space, the same as
  // byte 0x20.
  for (int value = 1; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    const char32_t glyph = ToUnicode(byte);
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph used twice, byte " << value;
    // The ranges are the C0 controls, DEL and the C1 controls. 0xA0, the glyph of byte 0xFF, lies
    // just past the last one and is allowed.
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "a control code, byte " << value;
    std::uint8_t back = 0;
    ASSERT_TRUE(FromUnicode(glyph, back));
    EXPECT_EQ(back, byte);
  }
  std::uint8_t unused = 0;
  EXPECT_FALSE(FromUnicode(0x20AC, unused)) << "the euro sign has no PC byte";
}

TEST(Cp437, GlyphsInUtf8) {
  std::string out;
  AppendGlyph(out, 0xC4, true);
  AppendGlyph(out, 0x01, true);
  AppendGlyph(out, 'x', true);
  AppendGlyph(out, 0x84, true);
  AppendGlyph(out, 0x00, true);
  EXPECT_EQ(out, "\xe2\x94\x80\xe2\x98\xba" "x" "\xc3\xa4" " ");
}

TEST(Cp437, PlainBytesKeepTerminalControlsOut) {
  std::string out;
  for (std::uint8_t byte : {0x07, 0x1B, 0x0A, 0x7F, 0x9B, 0x00, 0x41, 0xE4})
    AppendGlyph(out, byte, false);
  // 07, 1B, 0A, 7F and 9B each become a question mark, 00 becomes a space, and 41 and E4 pass
  // unchanged. 9B is included because some terminals take it as the start of a control sequence.
  EXPECT_EQ(out, "?????" " A\xe4");
}

TEST(Cp437, LocaleDecidesUtf8) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  // LC_ALL goes before LC_CTYPE, and LC_CTYPE before LANG. So "C" in LC_ALL wins over a UTF-8
  // LANG, and so does an ISO-8859-1 LC_CTYPE. The codeset counts both as "UTF-8" and as "utf8".
  const Case cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8", true},
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "C", false},
      {"C", nullptr, "en_US.UTF-8", false},
      {"", "C.UTF-8", "C", true},
      {nullptr, "en_GB.ISO-8859-1", "en_GB.UTF-8", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocaleIsUtf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace lopshear::platform::cp437
