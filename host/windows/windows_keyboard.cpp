/*
 * Turns console input records into PC key pairs and hands them out one at a time. PcKeyOf
 * translates one record, trying the cursor keys, then the function keys, then keys that give a
 * character. TakeWaitingKey is the common source: it looks at the key held in ahead_, then at the
 * break signals, then at the console's buffer. KeyWaiting parks what it finds in ahead_ for the
 * next read, while ReadKey repeats the look until a key comes.
 */
#include "host/windows/windows_keyboard.h"

#include "platform/cp437.h"
#include "platform/pc_keys.h"

namespace lopshear::windows {

namespace pc_key = platform::pc_key;
using platform::Key;

namespace {

constexpr Key kBreak{0, 0};
constexpr Key kCtrlC{3, pc_key::kLetterC};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// Left and right keys count alike. AltGr sets both ctrl and alt, because Windows reports it as
// right Alt together with left Ctrl.
Modifiers ModifiersOf(DWORD state) {
  return Modifiers{(state & SHIFT_PRESSED) != 0, (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0,
                   (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0};
}

// The cursor keys: their plain, Ctrl and Alt scan codes.
struct CursorKey {
  WORD virtual_key;
  std::uint8_t plain;
  std::uint8_t ctrl;
  std::uint8_t alt;
};

constexpr CursorKey kCursorKeys[] = {
    {VK_HOME, pc_key::kHome, pc_key::kCtrlHome, pc_key::kAltHome},
    {VK_UP, pc_key::kUp, pc_key::kCtrlUp, pc_key::kAltUp},
    {VK_PRIOR, pc_key::kPageUp, pc_key::kCtrlPageUp, pc_key::kAltPageUp},
    {VK_LEFT, pc_key::kLeft, pc_key::kCtrlLeft, pc_key::kAltLeft},
    {VK_RIGHT, pc_key::kRight, pc_key::kCtrlRight, pc_key::kAltRight},
    {VK_END, pc_key::kEnd, pc_key::kCtrlEnd, pc_key::kAltEnd},
    {VK_DOWN, pc_key::kDown, pc_key::kCtrlDown, pc_key::kAltDown},
    {VK_NEXT, pc_key::kPageDown, pc_key::kCtrlPageDown, pc_key::kAltPageDown},
    {VK_INSERT, pc_key::kInsert, pc_key::kCtrlInsert, pc_key::kAltInsert},
    {VK_DELETE, pc_key::kDelete, pc_key::kCtrlDelete, pc_key::kAltDelete},
};

// Alt wins over Ctrl when both are held. Shift is not looked at, so Shift-Home gives the same code
// as Home.
std::optional<Key> CursorKeyOf(WORD virtual_key, Modifiers modifiers) {
  for (const auto& key : kCursorKeys) {
    if (key.virtual_key != virtual_key) continue;
    if (modifiers.alt) return Key{0, key.alt};
    if (modifiers.ctrl) return Key{0, key.ctrl};
    return Key{0, key.plain};
  }
  return std::nullopt;
}

std::optional<Key> FunctionKeyOf(WORD virtual_key, Modifiers modifiers) {
  if (virtual_key >= VK_F1 && virtual_key <= VK_F10) {
    // The codes of F1 to F10 run on without gaps in each group, so one offset serves all four: F3
    // has offset 2, and Shift-F3 gives kShiftF1 + 2.
    const auto offset = static_cast<std::uint8_t>(virtual_key - VK_F1);
    if (modifiers.alt) return Key{0, static_cast<std::uint8_t>(pc_key::kAltF1 + offset)};
    if (modifiers.ctrl) return Key{0, static_cast<std::uint8_t>(pc_key::kCtrlF1 + offset)};
    if (modifiers.shift) return Key{0, static_cast<std::uint8_t>(pc_key::kShiftF1 + offset)};
    return Key{0, static_cast<std::uint8_t>(pc_key::kF1 + offset)};
  }
  // F11 and F12 are picked by name, not counted on from F1.
  if (virtual_key == VK_F11 || virtual_key == VK_F12) {
    const bool twelve = virtual_key == VK_F12;
    if (modifiers.alt) return Key{0, twelve ? pc_key::kAltF12 : pc_key::kAltF11};
    if (modifiers.ctrl) return Key{0, twelve ? pc_key::kCtrlF12 : pc_key::kCtrlF11};
    if (modifiers.shift) return Key{0, twelve ? pc_key::kShiftF12 : pc_key::kShiftF11};
    return Key{0, twelve ? pc_key::kF12 : pc_key::kF11};
  }
  return std::nullopt;
}

// Keys that give a character: the character and the key's scan code; with
// Alt, character 0 and the scan code (the digit row has codes of its own).
std::optional<Key> CharacterKeyOf(const KEY_EVENT_RECORD& event, Modifiers modifiers) {
  const auto scan = static_cast<std::uint8_t>(event.wVirtualScanCode);
  const wchar_t character = event.uChar.UnicodeChar;
  // Tab is settled before the general character path, which would return its character without
  // regard to Shift.
  if (event.wVirtualKeyCode == VK_TAB) {
    if (modifiers.alt) return Key{0, pc_key::kAltTab};
    if (modifiers.ctrl) return Key{0, pc_key::kCtrlTab};
    if (modifiers.shift) return Key{0, pc_key::kShiftTab};
    return Key{'\t', pc_key::kTab};
  }
  // AltGr comes as Alt with Ctrl and must pass this branch by, so that the character it types is
  // used.
  if (modifiers.alt && !modifiers.ctrl) {
    if (scan >= pc_key::kDigit1 && scan <= pc_key::kEquals) {
      return Key{0, static_cast<std::uint8_t>(scan + pc_key::kAltDigitOffset)};
    }
    // An event without a scan code has nothing to return here and goes on to the character path.
    if (scan != 0) return Key{0, scan};
  }
  if (character == 0) {
    // Ctrl-2 is character 0 with its own scan code.
    if (modifiers.ctrl && event.wVirtualKeyCode == '2') return Key{0, pc_key::kCtrlAt};
    return std::nullopt;
  }
  std::uint8_t byte = 0;
  // ASCII is the same in code page 437. Others need a byte there: é becomes 0x82, while the euro
  // sign has none and the press is dropped.
  if (character < 0x80) {
    byte = static_cast<std::uint8_t>(character);
  } else if (!platform::cp437::FromUnicode(static_cast<char32_t>(character), byte)) {
    return std::nullopt;
  }
  return Key{byte, scan};
}

}  // namespace

std::optional<Key> PcKeyOf(const KEY_EVENT_RECORD& event) {
  if (!event.bKeyDown) return std::nullopt;
  const WORD virtual_key = event.wVirtualKeyCode;
  if (virtual_key == VK_SHIFT || virtual_key == VK_CONTROL || virtual_key == VK_MENU ||
      virtual_key == VK_CAPITAL || virtual_key == VK_NUMLOCK || virtual_key == VK_SCROLL) {
    return std::nullopt;
  }
  const Modifiers modifiers = ModifiersOf(event.dwControlKeyState);
  if (virtual_key == VK_CANCEL) return kBreak;  // Ctrl-Break, where it comes as a key
  if (const auto key = CursorKeyOf(virtual_key, modifiers)) return key;
  if (const auto key = FunctionKeyOf(virtual_key, modifiers)) return key;
  return CharacterKeyOf(event, modifiers);
}

std::optional<Key> WindowsKeyboard::TakeWaitingKey() {
  // The parked key is older than what still waits in the buffer, so it goes first and the order of
  // typing holds.
  if (ahead_) {
    const Key key = *ahead_;
    ahead_.reset();
    return key;
  }
  // The signals are asked before the buffer, so a break overtakes keys typed ahead of it.
  if (WindowsConsole::TakeBreak()) return kBreak;
  if (WindowsConsole::TakeCtrlC()) return kCtrlC;
  if (!console_.HasKeyboard()) return std::nullopt;
  DWORD waiting = 0;
  // The count is checked before each read because ReadConsoleInputW blocks on an empty buffer.
  // Mouse, focus and resize records and key releases are taken out and dropped on the way.
  while (GetNumberOfConsoleInputEvents(console_.Input(), &waiting) && waiting > 0) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(console_.Input(), &record, 1, &read) || read == 0) return std::nullopt;
    if (record.EventType != KEY_EVENT) continue;
    if (const auto key = PcKeyOf(record.Event.KeyEvent)) return key;
  }
  return std::nullopt;
}

// Repeated calls leave the same key parked; only a read or a discard clears it.
bool WindowsKeyboard::KeyWaiting() {
  if (!ahead_) ahead_ = TakeWaitingKey();
  return ahead_.has_value();
}

Key WindowsKeyboard::ReadKey() {
  // Without this the loop below could wait for ever, since no input can arrive.
  if (!console_.HasKeyboard()) return kBreak;
  for (;;) {
    if (const auto key = TakeWaitingKey()) return *key;
    // A short wait, so that a Ctrl-Break signalled meanwhile is seen.
    WaitForSingleObject(console_.Input(), 50);
  }
}

// Clears the places where a key can wait: the parked key, the two signals and the console's
// buffer. The signal calls are made only for their clearing.
void WindowsKeyboard::DiscardTypedAhead() {
  ahead_.reset();
  WindowsConsole::TakeBreak();
  WindowsConsole::TakeCtrlC();
  if (console_.HasKeyboard()) FlushConsoleInputBuffer(console_.Input());
}

}  // namespace lopshear::windows
