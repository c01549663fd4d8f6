#include "driver/editor_keys.h"

namespace lopshear::driver {

namespace {

namespace sc = platform::scan_code;

// The grey keys of the enhanced keyboard come with character 0xE0.
constexpr std::uint8_t kGreyKeyPrefix = 0xE0;

bool Within(std::uint8_t scan, std::uint8_t first, std::uint8_t last) {
  return scan >= first && scan <= last;
}

// Alt combinations beyond letters, digits and function keys (the enhanced
// keyboard's Alt with punctuation, editing keys and keypad keys).
bool IsOtherAltCombination(std::uint8_t scan) {
  switch (scan) {
    case 0x01: case 0x0E: case 0x1A: case 0x1B: case 0x1C: case 0x27: case 0x28:
    case 0x29: case 0x2B: case 0x33: case 0x34: case 0x35: case 0x37: case 0x4A:
    case 0x4E:
      return true;
    default:
      return Within(scan, 0x97, 0xA6);
  }
}

bool IsAltCombination(std::uint8_t scan) {
  return Within(scan, sc::kAltQ, sc::kAltP) || Within(scan, sc::kAltA, sc::kAltL) ||
         Within(scan, sc::kAltZ, sc::kAltM) || Within(scan, sc::kAlt1, sc::kAltEquals) ||
         Within(scan, sc::kAltF1, sc::kAltF10) || scan == sc::kAltF11 || scan == sc::kAltF12 ||
         IsOtherAltCombination(scan);
}

bool IsShiftedFunctionKey(std::uint8_t scan) {
  return Within(scan, sc::kShiftF1, sc::kShiftF10) || scan == sc::kShiftF11 ||
         scan == sc::kShiftF12;
}

EditorAction ExtendedKeyAction(std::uint8_t scan) {
  switch (scan) {
    case sc::kLeft: return EditorAction::kLeft;
    case sc::kRight: return EditorAction::kRight;
    case sc::kHome: return EditorAction::kHome;
    case sc::kEnd: return EditorAction::kEnd;
    case sc::kCtrlLeft: return EditorAction::kWordLeft;
    case sc::kCtrlRight: return EditorAction::kWordRight;
    case sc::kCtrlEnd: return EditorAction::kDeleteToEnd;
    case sc::kDelete: return EditorAction::kDelete;
    case sc::kInsert: return EditorAction::kToggleInsert;
    case sc::kUp:
    case sc::kDown:
    case sc::kPageUp:
    case sc::kPageDown:
    case sc::kShiftTab:
    case sc::kCtrlHome:
    case sc::kCtrlPageUp:
    case sc::kCtrlPageDown:
    case sc::kCtrlPrintScreen:
      return EditorAction::kBell;
    default:
      break;
  }
  if (IsAltCombination(scan) || IsShiftedFunctionKey(scan)) return EditorAction::kBell;
  return EditorAction::kIgnore;  // function keys and other keys without a character
}

EditorAction CharacterAction(std::uint8_t character) {
  switch (character) {
    case 2: return EditorAction::kWordLeft;
    case 3: return EditorAction::kBreak;
    case 5: return EditorAction::kDeleteToEnd;
    case 6: return EditorAction::kWordRight;
    case 7: return EditorAction::kBell;
    case 8: return EditorAction::kBackspace;
    case 9: return EditorAction::kTab;
    case 10: return EditorAction::kNothing;
    case 11: return EditorAction::kHome;
    case 12: return EditorAction::kBell;
    case 13: return EditorAction::kAccept;
    case 14: return EditorAction::kEnd;
    case 18: return EditorAction::kToggleInsert;
    case 20: return EditorAction::kNothingKept;
    case 21: return EditorAction::kErase;
    case 27: return EditorAction::kErase;
    case 28: return EditorAction::kRight;
    case 29: return EditorAction::kLeft;
    case 30: return EditorAction::kBell;
    case 31: return EditorAction::kBell;
    default: return EditorAction::kEnterCharacter;
  }
}

}  // namespace

EditorAction ActionOf(platform::Key key) {
  if (key.character == 0 && key.scan == 0) return EditorAction::kBreak;  // Ctrl-Break
  if (key.character == 0 || (key.character == kGreyKeyPrefix && key.scan != 0))
    return ExtendedKeyAction(key.scan);
  return CharacterAction(key.character);
}

bool EndsInsertMode(EditorAction action) {
  switch (action) {
    case EditorAction::kAccept:
    case EditorAction::kLeft:
    case EditorAction::kRight:
    case EditorAction::kHome:
    case EditorAction::kEnd:
    case EditorAction::kWordLeft:
    case EditorAction::kWordRight:
    case EditorAction::kDeleteToEnd:
    case EditorAction::kErase:
    case EditorAction::kNothing:
    case EditorAction::kBreak:
      return true;
    default:
      return false;
  }
}

}  // namespace lopshear::driver
