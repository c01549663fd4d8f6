// Console key presses as the PC keyboard BIOS reports them.
#include <gtest/gtest.h>

#include <vector>

#include "host/windows/windows_keyboard.h"
#include "platform/pc_keys.h"

namespace lopshear::windows {
namespace {

namespace pc_key = platform::pc_key;
using platform::Key;

// Builds a key-down record with one repeat. The record starts zeroed and state defaults to 0, so a
// call that names no state means no Shift, Ctrl, Alt or enhanced flag.
KEY_EVENT_RECORD Press(WORD virtual_key, WORD scan, wchar_t character, DWORD state = 0) {
  KEY_EVENT_RECORD event{};
  event.bKeyDown = TRUE;
  event.wRepeatCount = 1;
  event.wVirtualKeyCode = virtual_key;
  event.wVirtualScanCode = scan;
  event.uChar.UnicodeChar = character;
  event.dwControlKeyState = state;
  return event;
}

// Each case pairs a console record with the character and scan code PcKeyOf must give. The
// character is 0 where the scan code alone tells the key, even if the console supplied one: Alt-X
// arrives with 'x' and must come out as 0 with 0x2D.
TEST(PcKeyOf, KeysAsTheBiosGivesThem) {
  struct Case {
    const char* name;
    KEY_EVENT_RECORD event;
    Key key;
  };
  // The scan code may change too: Alt-1 comes in as kDigit1 and must leave as 0x78. Shifted
  // function keys count on from F1, so Shift-F3 is kShiftF1 + 2 and Ctrl-F10 is kCtrlF1 + 9.
  // U+00E9 must become 0x82, its byte in code page 437.
  const std::vector<Case> cases = {
      {"a", Press('A', 0x1E, L'a'), Key{'a', 0x1E}},
      {"Enter", Press(VK_RETURN, pc_key::kEnter, L'\r'), Key{'\r', pc_key::kEnter}},
      {"Backspace", Press(VK_BACK, pc_key::kBackspace, L'\b'), Key{'\b', pc_key::kBackspace}},
      {"Ctrl-C", Press('C', pc_key::kLetterC, 3, LEFT_CTRL_PRESSED), Key{3, pc_key::kLetterC}},
      {"Alt-X", Press('X', 0x2D, L'x', LEFT_ALT_PRESSED), Key{0, 0x2D}},
      {"Alt-1", Press('1', pc_key::kDigit1, L'1', RIGHT_ALT_PRESSED), Key{0, 0x78}},
      {"Left", Press(VK_LEFT, 0x4B, 0, ENHANCED_KEY), Key{0, pc_key::kLeft}},
      {"Ctrl-Left", Press(VK_LEFT, 0x4B, 0, ENHANCED_KEY | RIGHT_CTRL_PRESSED), Key{0, pc_key::kCtrlLeft}},
      {"Alt-Home", Press(VK_HOME, 0x47, 0, LEFT_ALT_PRESSED), Key{0, pc_key::kAltHome}},
      {"Delete", Press(VK_DELETE, 0x53, 0, ENHANCED_KEY), Key{0, pc_key::kDelete}},
      {"F1", Press(VK_F1, 0x3B, 0), Key{0, pc_key::kF1}},
      {"Shift-F3", Press(VK_F3, 0x3D, 0, SHIFT_PRESSED), Key{0, static_cast<std::uint8_t>(pc_key::kShiftF1 + 2)}},
      {"Ctrl-F10", Press(VK_F10, 0x44, 0, LEFT_CTRL_PRESSED), Key{0, static_cast<std::uint8_t>(pc_key::kCtrlF1 + 9)}},
      {"F12", Press(VK_F12, 0x58, 0), Key{0, pc_key::kF12}},
      {"Shift-Tab", Press(VK_TAB, pc_key::kTab, L'\t', SHIFT_PRESSED), Key{0, pc_key::kShiftTab}},
      {"Ctrl-Break", Press(VK_CANCEL, 0x46, 0, LEFT_CTRL_PRESSED), Key{0, 0}},
      {"e acute", Press('E', 0x12, L'\u00E9'), Key{0x82, 0x12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto key = PcKeyOf(c.event);
    // Ctrl-Break must give a key whose two fields are both 0, so a key's presence shows in
    // has_value and not in its fields. A failure here ends the whole test before key is
    // dereferenced.
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->character, c.key.character);
    EXPECT_EQ(key->scan, c.key.scan);
  }
}

TEST(PcKeyOf, NoKeyForReleasesModifiersAndCharactersThePcLacks) {
  // Same record as the "a" case above except for bKeyDown, so the release alone must make the
  // result empty.
  KEY_EVENT_RECORD release = Press('A', 0x1E, L'a');
  release.bKeyDown = FALSE;
  EXPECT_FALSE(PcKeyOf(release));
  EXPECT_FALSE(PcKeyOf(Press(VK_SHIFT, 0x2A, 0, SHIFT_PRESSED)));
  EXPECT_FALSE(PcKeyOf(Press(VK_CONTROL, 0x1D, 0, LEFT_CTRL_PRESSED)));
  // The scan code is an ordinary letter's, yet the result must be empty and not a key with
  // character 0.
  EXPECT_FALSE(PcKeyOf(Press('Z', 0x2C, L'\u20AC')));  // the euro sign
}

}  // namespace
}  // namespace lopshear::windows
