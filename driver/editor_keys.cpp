/*
 * Translates a key, given as a character and a scan code, into an action of the line editor.
 * ActionOf chooses between two tables: one by scan code for keys without a character and for grey
 * keys, one by character for the rest. In the scan code table the keys with a meaning of their own
 * come first, then whole ranges of Alt and shifted function keys ring the bell, and what is left
 * is ignored. EndsInsertMode is asked about the resulting action, not about the key. Nothing here
 * keeps state.
 */
#include "driver/editor_keys.h"

#include "platform/pc_keys.h"

namespace lopshear::driver {

namespace {

namespace pk = platform::pc_key;

constexpr std::uint8_t kFunctionKeys = 10;  // F1 to F10 have consecutive codes
constexpr std::uint8_t kCtrlPrintScreen = 0x72;
// The letter rows, whose scan codes are those of their Alt combinations.
constexpr std::uint8_t kLetterQ = 0x10;
constexpr std::uint8_t kLetterP = 0x19;
constexpr std::uint8_t kLetterA = 0x1E;
constexpr std::uint8_t kLetterL = 0x26;
constexpr std::uint8_t kLetterZ = 0x2C;
constexpr std::uint8_t kLetterM = 0x32;

// The grey keys of the enhanced keyboard come with character 0xE0.
constexpr std::uint8_t kGreyKeyPrefix = 0xE0;

bool Within(std::uint8_t scan, std::uint8_t first, std::uint8_t last) {
  return scan >= first && scan <= last;
}

// Alt combinations beyond letters, digits and function keys: the enhanced
// keyboard's Alt with Esc, Backspace, [ ] Enter ; ' ` \ , . / and the keypad's
// * - +, and (0x97 to 0xA6) with the cursor and editing keys, Tab and the
// keypad's / and Enter.
bool IsOtherAltCombination(std::uint8_t scan) {
  // These codes lie outside the letter rows and the digit row, so they are listed singly: 0x1A and
  // 0x1B, for example, fall between P (0x19) and A (0x1E).
  switch (scan) {
    case 0x01: case 0x0E: case 0x1A: case 0x1B: case 0x1C: case 0x27: case 0x28:
    case 0x29: case 0x2B: case 0x33: case 0x34: case 0x35: case 0x37: case 0x4A:
    case 0x4E:
      return true;
    default:
      return Within(scan, 0x97, 0xA6);
  }
}

bool IsFunctionKeyOf(std::uint8_t scan, std::uint8_t f1, std::uint8_t f11, std::uint8_t f12) {
  // The first ten keys run from f1 to f1 + 9, both ends included. F11 and F12 do not continue that
  // run and are compared one by one.
  return Within(scan, f1, static_cast<std::uint8_t>(f1 + kFunctionKeys - 1)) || scan == f11 ||
         scan == f12;
}

bool IsAltCombination(std::uint8_t scan) {
  // The digit row's Alt codes are its plain scan codes moved by one fixed offset, so a single
  // range covers 1 to 9, 0, - and =.
  constexpr auto kAlt1 = static_cast<std::uint8_t>(pk::kDigit1 + pk::kAltDigitOffset);
  constexpr auto kAltEquals = static_cast<std::uint8_t>(pk::kEquals + pk::kAltDigitOffset);
  return Within(scan, kLetterQ, kLetterP) || Within(scan, kLetterA, kLetterL) ||
         Within(scan, kLetterZ, kLetterM) || Within(scan, kAlt1, kAltEquals) ||
         IsFunctionKeyOf(scan, pk::kAltF1, pk::kAltF11, pk::kAltF12) ||
         IsOtherAltCombination(scan);
}

bool IsShiftedFunctionKey(std::uint8_t scan) {
  return IsFunctionKeyOf(scan, pk::kShiftF1, pk::kShiftF11, pk::kShiftF12);
}

EditorAction ExtendedKeyAction(std::uint8_t scan) {
  switch (scan) {
    case pk::kLeft: return EditorAction::kLeft;
    case pk::kRight: return EditorAction::kRight;
    case pk::kHome: return EditorAction::kHome;
    case pk::kEnd: return EditorAction::kEnd;
    case pk::kCtrlLeft: return EditorAction::kWordLeft;
    case pk::kCtrlRight: return EditorAction::kWordRight;
    case pk::kCtrlEnd: return EditorAction::kDeleteToEnd;
    case pk::kDelete: return EditorAction::kDelete;
    case pk::kInsert: return EditorAction::kToggleInsert;
    // Keys that move between lines or pages have no use in a one-line answer and ring the bell.
    case pk::kUp:
    case pk::kDown:
    case pk::kPageUp:
    case pk::kPageDown:
    case pk::kShiftTab:
    case pk::kCtrlHome:
    case pk::kCtrlPageUp:
    case pk::kCtrlPageDown:
    case kCtrlPrintScreen:
      return EditorAction::kBell;
    default:
      break;
  }
  if (IsAltCombination(scan) || IsShiftedFunctionKey(scan)) return EditorAction::kBell;
  return EditorAction::kIgnore;  // function keys and other keys without a character
}

EditorAction CharacterAction(std::uint8_t character) {
  // A control character's value is its letter's place in the alphabet, so Ctrl-B is 2 and Ctrl-F
  // is 6. Values without a case, such as 1 or 127, are entered into the answer like printable
  // ones.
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
  // This test has to come before the next one, which would also match and look up scan code 0 as
  // an ordinary key.
  if (key.character == 0 && key.scan == 0) return EditorAction::kBreak;  // Ctrl-Break
  // The scan code tells a grey key from a real character 0xE0: bytes from GivenAnswer carry scan
  // code 0, so a 0xE0 among them is entered as text.
  if (key.character == 0 || (key.character == kGreyKeyPrefix && key.scan != 0))
    return ExtendedKeyAction(key.scan);
  return CharacterAction(key.character);
}

bool EndsInsertMode(EditorAction action) {
  // Backspace, Delete and Tab are left out, so they keep insert mode on. kToggleInsert must stay
  // out as well: the editor clears insert mode before it acts, and the toggle would then switch it
  // on every time.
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
