// Scan codes of the PC keyboard, as the keyboard BIOS hands them over with
// each key. Extended keys (arrows, function keys, Alt combinations) come
// with character 0 and one of these codes.
#pragma once

#include <cstdint>

namespace lopshear::platform::pc_key {

// Scan codes of the main keys (also the codes of their Alt combinations,
// except for the digit row, see kAltDigitOffset).
constexpr std::uint8_t kEscape = 0x01;
constexpr std::uint8_t kDigit1 = 0x02;  // 1 to 9 and 0 are 0x02 to 0x0B
constexpr std::uint8_t kMinus = 0x0C;
constexpr std::uint8_t kEquals = 0x0D;
constexpr std::uint8_t kBackspace = 0x0E;
constexpr std::uint8_t kTab = 0x0F;
constexpr std::uint8_t kEnter = 0x1C;
constexpr std::uint8_t kSpace = 0x39;
constexpr std::uint8_t kLetterC = 0x2E;
constexpr std::uint8_t kLetterJ = 0x24;

// Alt with a key of the digit row (1 to 0, -, =) gives the key's scan code
// plus this offset: Alt-1 is 0x78, Alt-= is 0x83.
constexpr std::uint8_t kAltDigitOffset = 0x76;

// Control characters that have no letter of their own.
constexpr std::uint8_t kCtrlAt = 0x03;         // character 0
constexpr std::uint8_t kCtrlBackslash = 0x2B;  // character 28
constexpr std::uint8_t kCtrlRightBracket = 0x1B;  // character 29
constexpr std::uint8_t kCtrlCaret = 0x07;      // character 30
constexpr std::uint8_t kCtrlUnderscore = 0x0C; // character 31

// Extended keys, unshifted.
constexpr std::uint8_t kF1 = 0x3B;  // F1 to F10 are 0x3B to 0x44
constexpr std::uint8_t kHome = 0x47;
constexpr std::uint8_t kUp = 0x48;
constexpr std::uint8_t kPageUp = 0x49;
constexpr std::uint8_t kLeft = 0x4B;
constexpr std::uint8_t kRight = 0x4D;
constexpr std::uint8_t kEnd = 0x4F;
constexpr std::uint8_t kDown = 0x50;
constexpr std::uint8_t kPageDown = 0x51;
constexpr std::uint8_t kInsert = 0x52;
constexpr std::uint8_t kDelete = 0x53;
constexpr std::uint8_t kF11 = 0x85;
constexpr std::uint8_t kF12 = 0x86;

// Shifted, Ctrl and Alt function keys F1 to F10 (add 0 to 9).
constexpr std::uint8_t kShiftF1 = 0x54;
constexpr std::uint8_t kCtrlF1 = 0x5E;
constexpr std::uint8_t kAltF1 = 0x68;
constexpr std::uint8_t kShiftF11 = 0x87;
constexpr std::uint8_t kShiftF12 = 0x88;
constexpr std::uint8_t kCtrlF11 = 0x89;
constexpr std::uint8_t kCtrlF12 = 0x8A;
constexpr std::uint8_t kAltF11 = 0x8B;
constexpr std::uint8_t kAltF12 = 0x8C;

// Ctrl with the cursor keys.
constexpr std::uint8_t kCtrlLeft = 0x73;
constexpr std::uint8_t kCtrlRight = 0x74;
constexpr std::uint8_t kCtrlEnd = 0x75;
constexpr std::uint8_t kCtrlPageDown = 0x76;
constexpr std::uint8_t kCtrlHome = 0x77;
constexpr std::uint8_t kCtrlPageUp = 0x84;
constexpr std::uint8_t kCtrlUp = 0x8D;
constexpr std::uint8_t kCtrlDown = 0x91;
constexpr std::uint8_t kCtrlInsert = 0x92;
constexpr std::uint8_t kCtrlDelete = 0x93;
constexpr std::uint8_t kCtrlTab = 0x94;

// Alt with the cursor keys.
constexpr std::uint8_t kAltHome = 0x97;
constexpr std::uint8_t kAltUp = 0x98;
constexpr std::uint8_t kAltPageUp = 0x99;
constexpr std::uint8_t kAltLeft = 0x9B;
constexpr std::uint8_t kAltRight = 0x9D;
constexpr std::uint8_t kAltEnd = 0x9F;
constexpr std::uint8_t kAltDown = 0xA0;
constexpr std::uint8_t kAltPageDown = 0xA1;
constexpr std::uint8_t kAltInsert = 0xA2;
constexpr std::uint8_t kAltDelete = 0xA3;
constexpr std::uint8_t kAltTab = 0xA5;

// Shift-Tab is character 0 with the Tab key's scan code.
constexpr std::uint8_t kShiftTab = kTab;

}  // namespace lopshear::platform::pc_key
