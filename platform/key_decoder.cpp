#include "platform/key_decoder.h"

#include <array>
#include <optional>

#include "platform/cp437.h"
#include "platform/pc_keys.h"

namespace lopshear::platform {
namespace {

constexpr std::uint8_t kEsc = 27;
// A sequence longer than this is not a key: it is dropped.
constexpr std::size_t kMaxSequence = 32;

enum class Named {
  kUp, kDown, kRight, kLeft, kHome, kEnd, kInsert, kDelete, kPageUp, kPageDown,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kTab, kCentre
};

// Scan codes of an extended key alone and with Shift, Ctrl and Alt.
struct Codes {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr std::array<Codes, 23> kCodes = {{
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x52, 0x52, 0x92, 0xA2},  // Insert
    {0x53, 0x53, 0x93, 0xA3},  // Delete
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x3B, 0x54, 0x5E, 0x68},  // F1
    {0x3C, 0x55, 0x5F, 0x69},
    {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C},
    {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E},
    {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71},  // F10
    {0x85, 0x87, 0x89, 0x8B},  // F11
    {0x86, 0x88, 0x8A, 0x8C},  // F12
    {0x0F, 0x0F, 0x94, 0xA5},  // Tab
}};

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

// xterm's modifier parameter: 1 + Shift(1) + Alt(2) + Ctrl(4) (+ Meta(8)).
Modifiers FromParameter(int parameter) {
  Modifiers modifiers;
  if (parameter < 2) return modifiers;
  const int bits = parameter - 1;
  modifiers.shift = (bits & 1) != 0;
  modifiers.alt = (bits & 2) != 0;
  modifiers.ctrl = (bits & 4) != 0;
  return modifiers;
}

std::optional<Key> NamedKey(Named named, Modifiers modifiers) {
  if (named == Named::kCentre) return std::nullopt;
  const Codes& codes = kCodes[static_cast<std::size_t>(named)];
  if (modifiers.alt) return Key{0, codes.alt};
  if (modifiers.ctrl) return Key{0, codes.ctrl};
  if (modifiers.shift) return Key{0, codes.shift};
  if (named == Named::kTab) return Key{9, pc_key::kTab};
  return Key{0, codes.plain};
}

// Scan codes of the printable ASCII characters on the US layout.
std::uint8_t ScanOfCharacter(std::uint8_t character) {
  struct Row {
    const char* plain;
    const char* shifted;
    std::uint8_t first_scan;
  };
  static constexpr Row kRows[] = {
      {"1234567890-=", "!@#$%^&*()_+", 0x02},
      {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
      {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
      {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
  };
  if (character == ' ') return pc_key::kSpace;
  for (const Row& row : kRows) {
    for (int i = 0; row.plain[i] != '\0'; ++i) {
      if (row.plain[i] == character || row.shifted[i] == character)
        return static_cast<std::uint8_t>(row.first_scan + i);
    }
  }
  return 0;
}

// A byte below 128 (not ESC) as the key that types it.
Key KeyOfByte(std::uint8_t byte) {
  switch (byte) {
    case 0: return Key{0, pc_key::kCtrlAt};
    case 8:
    case 127: return Key{8, pc_key::kBackspace};
    case 9: return Key{9, pc_key::kTab};
    case 10: return Key{10, pc_key::kLetterJ};
    case 13: return Key{13, pc_key::kEnter};
    case kEsc: return Key{kEsc, pc_key::kEscape};
    case 28: return Key{28, pc_key::kCtrlBackslash};
    case 29: return Key{29, pc_key::kCtrlRightBracket};
    case 30: return Key{30, pc_key::kCtrlCaret};
    case 31: return Key{31, pc_key::kCtrlUnderscore};
    default: break;
  }
  if (byte < 27) return Key{byte, ScanOfCharacter(static_cast<std::uint8_t>('a' + byte - 1))};
  return Key{byte, ScanOfCharacter(byte)};
}

// After ESC, a letter is Alt with that letter; so are '[' and 'O' when
// nothing follows them in time (they begin the sequences otherwise).
Key AltKey(std::uint8_t byte) { return Key{0, ScanOfCharacter(byte)}; }

bool IsLetter(std::uint8_t byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// What the bytes at a position amount to.
struct Decoded {
  enum class Kind { kNeedMore, kNothing, kNamed, kKey };
  Kind kind = Kind::kNothing;
  std::size_t length = 0;
  Named named = Named::kUp;
  Modifiers modifiers;
  Key key;
};

Decoded NeedMore() { return Decoded{Decoded::Kind::kNeedMore, 0, Named::kUp, {}, {}}; }
Decoded Nothing(std::size_t length) {
  return Decoded{Decoded::Kind::kNothing, length, Named::kUp, {}, {}};
}
Decoded NamedResult(std::size_t length, Named named, Modifiers modifiers) {
  return Decoded{Decoded::Kind::kNamed, length, named, modifiers, {}};
}
Decoded KeyResult(std::size_t length, Key key) {
  return Decoded{Decoded::Kind::kKey, length, Named::kUp, {}, key};
}
Decoded OptionalKeyResult(std::size_t length, std::optional<Key> key) {
  return key ? KeyResult(length, *key) : Nothing(length);
}

bool IsDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// The keys that end in '~' (or urxvt's '^', '$', '@'), by their number.
std::optional<Named> TildeKey(int number, Modifiers& modifiers) {
  static constexpr Named kFunctions[] = {Named::kF1, Named::kF2, Named::kF3, Named::kF4,
                                         Named::kF5, Named::kF6, Named::kF7, Named::kF8,
                                         Named::kF9, Named::kF10};
  switch (number) {
    case 1: case 7: return Named::kHome;
    case 2: return Named::kInsert;
    case 3: return Named::kDelete;
    case 4: case 8: return Named::kEnd;
    case 5: return Named::kPageUp;
    case 6: return Named::kPageDown;
    case 11: case 12: case 13: case 14: case 15: return kFunctions[number - 11];
    case 17: case 18: case 19: case 20: case 21: return kFunctions[number - 12];
    case 23: return Named::kF11;
    case 24: return Named::kF12;
    default: break;
  }
  // The Linux console and urxvt send the shifted F3 to F10 as 25 to 34.
  static constexpr int kShifted[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i) {
    if (kShifted[i] == number) {
      modifiers.shift = true;
      return kFunctions[i + 2];
    }
  }
  return std::nullopt;
}

// The keys that end in a letter after CSI or SS3.
std::optional<Named> LetterKey(std::uint8_t final, Modifiers& modifiers) {
  switch (final) {
    case 'A': return Named::kUp;
    case 'B': return Named::kDown;
    case 'C': return Named::kRight;
    case 'D': return Named::kLeft;
    case 'H': return Named::kHome;
    case 'F': return Named::kEnd;
    case 'E': case 'G': return Named::kCentre;
    case 'P': return Named::kF1;
    case 'Q': return Named::kF2;
    case 'R': return Named::kF3;
    case 'S': return Named::kF4;
    case 'Z': modifiers.shift = true; return Named::kTab;
    default: return std::nullopt;
  }
}

// urxvt's lower-case arrows: Shift after CSI, Ctrl after SS3.
std::optional<Named> LowerCaseArrow(std::uint8_t final) {
  switch (final) {
    case 'a': return Named::kUp;
    case 'b': return Named::kDown;
    case 'c': return Named::kRight;
    case 'd': return Named::kLeft;
    default: return std::nullopt;
  }
}

// The application keypad after SS3.
std::optional<Key> KeypadKey(std::uint8_t final) {
  struct Pad {
    std::uint8_t final, character, scan;
  };
  static constexpr Pad kPad[] = {
      {'p', '0', 0x52}, {'q', '1', 0x4F}, {'r', '2', 0x50}, {'s', '3', 0x51},
      {'t', '4', 0x4B}, {'u', '5', 0x4C}, {'v', '6', 0x4D}, {'w', '7', 0x47},
      {'x', '8', 0x48}, {'y', '9', 0x49}, {'j', '*', 0x37}, {'k', '+', 0x4E},
      {'l', ',', 0x33}, {'m', '-', 0x4A}, {'n', '.', 0x53}, {'o', '/', 0x35},
      {'X', '=', 0x0D}, {'M', 13, pc_key::kEnter}};
  for (const Pad& pad : kPad) {
    if (pad.final == final) return Key{pad.character, pad.scan};
  }
  return std::nullopt;
}

class Parser {
 public:
  Parser(const std::vector<std::uint8_t>& bytes, bool utf8, bool quiet)
      : bytes_(bytes), utf8_(utf8), quiet_(quiet) {}

  Decoded At(std::size_t start) const {
    const std::uint8_t first = bytes_[start];
    if (first == kEsc) return Escape(start);
    if (first < 0x80) return KeyResult(1, KeyOfByte(first));
    if (!utf8_) return KeyResult(1, Key{first, 0});
    return Utf8(start);
  }

 private:
  std::size_t Available(std::size_t start) const { return bytes_.size() - start; }

  Decoded Escape(std::size_t start) const {
    if (Available(start) == 1) return quiet_ ? KeyResult(1, KeyOfByte(kEsc)) : NeedMore();
    const std::uint8_t next = bytes_[start + 1];
    if (next == '[' || next == 'O') return Sequence(start);
    if (next == kEsc) return EscapeEscape(start);
    if (IsLetter(next)) return KeyResult(2, AltKey(next));
    // Alt with a character beyond ASCII has no code: the character alone.
    if (next >= 0x80) return Nothing(1);
    // Any other byte cannot continue a key: the Esc key, then the byte as a
    // key of its own. The keys the editor acts on send only '[' or 'O'
    // after ESC, and Alt with a digit, a blank or punctuation means nothing
    // to it, while an answer typed right behind Esc (fast, or pasted, in
    // the same read) begins with a digit, a blank or a double quote. A
    // control byte (Ctrl-C, Enter, Backspace, Tab) is never Alt either.
    return KeyResult(1, KeyOfByte(kEsc));
  }

  // ESC ESC: Alt with a key that sends a sequence (urxvt, and xterm with
  // its meta sends escape), else an Esc key on its own.
  Decoded EscapeEscape(std::size_t start) const {
    if (Available(start) == 2) return quiet_ ? KeyResult(1, KeyOfByte(kEsc)) : NeedMore();
    const std::uint8_t after = bytes_[start + 2];
    if (after != '[' && after != 'O') return KeyResult(1, KeyOfByte(kEsc));
    Decoded inner = Sequence(start + 1);
    if (inner.kind == Decoded::Kind::kNeedMore) return inner;
    inner.length += 1;
    inner.modifiers.alt = true;
    return inner;
  }

  // ESC [ or ESC O and what follows; decided when the input went quiet.
  Decoded Sequence(std::size_t start) const {
    const bool csi = bytes_[start + 1] == '[';
    Decoded decoded = csi ? Csi(start) : Ss3(start);
    if (decoded.kind != Decoded::Kind::kNeedMore || !quiet_) return decoded;
    if (Available(start) == 2) return KeyResult(2, AltKey(bytes_[start + 1]));
    return Nothing(Available(start));
  }

  Decoded Csi(std::size_t start) const {
    std::size_t i = start + 2;
    if (i == bytes_.size()) return NeedMore();
    if (bytes_[i] == '[') return LinuxFunctionKey(start);
    if (!IsParameterByte(bytes_[i]) && !IsFinal(bytes_[i]))
      return KeyResult(2, AltKey('['));
    std::vector<int> parameters;
    int current = -1;
    bool private_marker = false;
    for (; i < bytes_.size() && !IsFinal(bytes_[i]); ++i) {
      const std::uint8_t byte = bytes_[i];
      if (i - start >= kMaxSequence) return Nothing(i - start);
      if (IsDigit(byte)) {
        current = current < 0 ? 0 : current;
        if (current < 100000) current = current * 10 + (byte - '0');
      } else if (byte == ';') {
        parameters.push_back(current < 0 ? 0 : current);
        current = -1;
      } else if (IsParameterByte(byte)) {
        private_marker = true;
      } else {
        return Nothing(i - start);  // broken off by a byte that belongs to no sequence
      }
    }
    if (i == bytes_.size()) return NeedMore();
    if (current >= 0 || !parameters.empty()) parameters.push_back(current < 0 ? 0 : current);
    const std::size_t length = i + 1 - start;
    if (private_marker) return Nothing(length);
    return CsiKey(length, bytes_[i], parameters);
  }

  // Linux console F1 to F5: ESC [ [ A to E.
  Decoded LinuxFunctionKey(std::size_t start) const {
    if (Available(start) < 4) return NeedMore();
    const std::uint8_t final = bytes_[start + 3];
    if (final >= 'A' && final <= 'E')
      return NamedResult(4, static_cast<Named>(static_cast<int>(Named::kF1) + (final - 'A')), {});
    return Nothing(IsFinal(final) ? 4 : 3);
  }

  static bool IsParameterByte(std::uint8_t byte) {
    return (byte >= 0x30 && byte <= 0x3F) || (byte >= 0x20 && byte <= 0x2F && byte != '$');
  }
  static bool IsFinal(std::uint8_t byte) { return (byte >= 0x40 && byte <= 0x7E) || byte == '$'; }

  static Decoded CsiKey(std::size_t length, std::uint8_t final,
                        const std::vector<int>& parameters) {
    Modifiers modifiers;
    if (final == '~' || final == '^' || final == '$' || final == '@') {
      modifiers = FromParameter(parameters.size() > 1 ? parameters[1] : 1);
      if (final == '^' || final == '@') modifiers.ctrl = true;
      if (final == '$' || final == '@') modifiers.shift = true;
      const auto named = TildeKey(parameters.empty() ? 0 : parameters[0], modifiers);
      return named ? NamedResult(length, *named, modifiers) : Nothing(length);
    }
    if (parameters.size() > 2) return Nothing(length);
    // With two parameters the first is always 1; anything else (a cursor
    // position report, for instance) is not a key.
    if (parameters.size() == 2 && parameters[0] != 1) return Nothing(length);
    if (!parameters.empty()) modifiers = FromParameter(parameters.back());
    if (const auto arrow = LowerCaseArrow(final)) {
      modifiers.shift = true;
      return NamedResult(length, *arrow, modifiers);
    }
    const auto named = LetterKey(final, modifiers);
    return named ? NamedResult(length, *named, modifiers) : Nothing(length);
  }

  Decoded Ss3(std::size_t start) const {
    std::size_t i = start + 2;
    int modifier = 0;
    for (; i < bytes_.size() && IsDigit(bytes_[i]); ++i) {
      if (i - start >= kMaxSequence) return Nothing(i - start);
      if (modifier < 100000) modifier = modifier * 10 + (bytes_[i] - '0');
    }
    if (i == bytes_.size()) return NeedMore();
    const std::uint8_t final = bytes_[i];
    if (final < 0x40 || final > 0x7E) {
      if (i == start + 2) return KeyResult(2, AltKey('O'));
      return Nothing(i - start);
    }
    const std::size_t length = i + 1 - start;
    Modifiers modifiers = FromParameter(modifier);
    if (const auto arrow = LowerCaseArrow(final)) {
      modifiers.ctrl = true;
      return NamedResult(length, *arrow, modifiers);
    }
    if (const auto named = LetterKey(final, modifiers)) return NamedResult(length, *named, modifiers);
    return OptionalKeyResult(length, KeypadKey(final));
  }

  // A character in UTF-8, as the PC byte with that glyph.
  Decoded Utf8(std::size_t start) const {
    const std::uint8_t lead = bytes_[start];
    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code_point = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code_point = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code_point = lead & 0x07, smallest = 0x10000;
    } else {
      return KeyResult(1, Key{lead, 0});  // not UTF-8: the byte as it is
    }
    for (std::size_t j = 1; j < length; ++j) {
      if (start + j == bytes_.size()) return quiet_ ? Nothing(j) : NeedMore();
      const std::uint8_t byte = bytes_[start + j];
      if ((byte & 0xC0) != 0x80) return Nothing(j);
      code_point = (code_point << 6) | (byte & 0x3F);
    }
    std::uint8_t pc_byte = 0;
    if (code_point < smallest || code_point > 0x10FFFF || !cp437::FromUnicode(code_point, pc_byte))
      return Nothing(length);
    return KeyResult(length, Key{pc_byte, 0});
  }

  const std::vector<std::uint8_t>& bytes_;
  bool utf8_;
  bool quiet_;
};

}  // namespace

void KeyDecoder::Feed(std::uint8_t byte) {
  pending_.push_back(byte);
  Decode(false);
}

void KeyDecoder::Feed(const std::uint8_t* bytes, std::size_t count) {
  pending_.insert(pending_.end(), bytes, bytes + count);
  Decode(false);
}

void KeyDecoder::InputQuiet() { Decode(true); }

Key KeyDecoder::TakeKey() {
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Reset() {
  pending_.clear();
  keys_.clear();
}

void KeyDecoder::Decode(bool quiet) {
  const Parser parser(pending_, utf8_input_, quiet);
  std::size_t start = 0;
  while (start < pending_.size()) {
    Decoded decoded = parser.At(start);
    if (decoded.kind == Decoded::Kind::kNeedMore) {
      if (!quiet) break;
      decoded = Nothing(1);  // cannot happen: quiet input is always decided
    }
    if (decoded.kind == Decoded::Kind::kNamed) {
      if (const auto key = NamedKey(decoded.named, decoded.modifiers)) keys_.push_back(*key);
    } else if (decoded.kind == Decoded::Kind::kKey) {
      keys_.push_back(decoded.key);
    }
    start += decoded.length == 0 ? 1 : decoded.length;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start));
}

}  // namespace lopshear::platform
