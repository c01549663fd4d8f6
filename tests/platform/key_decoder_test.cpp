/*
 * Tests that feed terminal bytes to a KeyDecoder and compare the keys that come out, as pairs of
 * character and scan code. Bytes go in through Feed, finished keys wait until HasKey and TakeKey
 * drain them, and InputQuiet tells the decoder that nothing more is coming, which settles input
 * that could still grow, such as a lone ESC. Decode runs that whole path and Show turns the result
 * into text for comparison. One table of sequences serves two tests, whole and split at each
 * position. The remaining tests cover Esc handling, overlong input, Reset and UTF-8, and some
 * leave out InputQuiet on purpose to prove that a key needs no wait.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lopshear::platform {
namespace {

struct Case {
  const char* name;
  // A std::string rather than a char pointer, because the ctrl space case is a single zero byte,
  // which a C string would take for its end.
  std::string bytes;
  // In order of arrival. An empty list means that the bytes must vanish without giving a key.
  std::vector<Key> keys;
};

// Feeds the bytes, lets the input go quiet, and gives every key.
std::vector<Key> Decode(KeyDecoder& decoder, const std::string& bytes) {
  // Plain char may be signed, so the cast keeps bytes from 0x80 up as 128 to 255.
  for (char c : bytes) decoder.Feed(static_cast<std::uint8_t>(c));
  // Without this call a trailing ESC would stay undecided and the table's "esc alone" case would
  // give no key. It also settles "\x1b[" as Alt with '[', and drops an unfinished "\x1b[1;5".
  decoder.InputQuiet();
  std::vector<Key> keys;
  while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
  return keys;
}

// Gives keys as text, so that a failed comparison prints both lists in readable form: {0, 0x48}
// becomes "(0,0x48)". Order and number of keys count too, and an empty list gives an empty text.
std::string Show(const std::vector<Key>& keys) {
  std::string text;
  char buffer[16];
  for (const Key& key : keys) {
    std::snprintf(buffer, sizeof buffer, "(%d,0x%02X)", key.character, key.scan);
    text += buffer;
  }
  return text;
}

// Character 0 with a scan code stands for a key that types nothing, so "\x1b[D" gives {0, 0x4B}
// and the Ctrl form "\x1b[1;5D" gives {0, 0x73}. Some literals are written in two pieces, as in
// "\x1b" "1", because a hex escape takes in all hex digits that follow it: "\x1b1" would be one
// escape, not ESC and '1'. Keep the pieces apart when adding a case whose next character is 0 to 9
// or a to f in either case.
const std::vector<Case> kTerminalSequences = {
    // Cursor keys, normal and application mode.
    {"up", "\x1b[A", {{0, 0x48}}},
    {"down", "\x1b[B", {{0, 0x50}}},
    {"right", "\x1b[C", {{0, 0x4D}}},
    {"left", "\x1b[D", {{0, 0x4B}}},
    {"up ss3", "\x1bOA", {{0, 0x48}}},
    {"left ss3", "\x1bOD", {{0, 0x4B}}},
    {"home xterm", "\x1b[H", {{0, 0x47}}},
    {"end xterm", "\x1b[F", {{0, 0x4F}}},
    {"home ss3", "\x1bOH", {{0, 0x47}}},
    {"end ss3", "\x1bOF", {{0, 0x4F}}},
    {"home linux", "\x1b[1~", {{0, 0x47}}},
    {"end linux", "\x1b[4~", {{0, 0x4F}}},
    {"home urxvt", "\x1b[7~", {{0, 0x47}}},
    {"end urxvt", "\x1b[8~", {{0, 0x4F}}},
    {"insert", "\x1b[2~", {{0, 0x52}}},
    {"delete", "\x1b[3~", {{0, 0x53}}},
    {"page up", "\x1b[5~", {{0, 0x49}}},
    {"page down", "\x1b[6~", {{0, 0x51}}},
    // Ctrl with cursor keys.
    {"ctrl left", "\x1b[1;5D", {{0, 0x73}}},
    {"ctrl right", "\x1b[1;5C", {{0, 0x74}}},
    {"ctrl home", "\x1b[1;5H", {{0, 0x77}}},
    {"ctrl end", "\x1b[1;5F", {{0, 0x75}}},
    {"ctrl page up", "\x1b[5;5~", {{0, 0x84}}},
    {"ctrl page down", "\x1b[6;5~", {{0, 0x76}}},
    {"ctrl left urxvt", "\x1bOd", {{0, 0x73}}},
    {"ctrl right urxvt", "\x1bOc", {{0, 0x74}}},
    {"ctrl home urxvt", "\x1b[7^", {{0, 0x77}}},
    {"ctrl end urxvt", "\x1b[8^", {{0, 0x75}}},
    {"ctrl page up urxvt", "\x1b[5^", {{0, 0x84}}},
    {"ctrl page down urxvt", "\x1b[6^", {{0, 0x76}}},
    {"shift left urxvt", "\x1b[d", {{0, 0x4B}}},
    {"alt left", "\x1b[1;3D", {{0, 0x9B}}},
    {"ctrl alt left", "\x1b[1;7D", {{0, 0x9B}}},
    {"shift up", "\x1b[1;2A", {{0, 0x48}}},
    {"ctrl up", "\x1b[1;5A", {{0, 0x8D}}},
    {"ctrl delete", "\x1b[3;5~", {{0, 0x93}}},
    {"old ss3 modifier", "\x1bO5D", {{0, 0x73}}},
    {"alt up urxvt", "\x1b\x1b[A", {{0, 0x98}}},
    {"alt delete urxvt", "\x1b\x1b[3~", {{0, 0xA3}}},
    // Tab keys.
    {"tab", "\t", {{9, 0x0F}}},
    {"shift tab", "\x1b[Z", {{0, 0x0F}}},
    // Function keys.
    {"f1", "\x1bOP", {{0, 0x3B}}},
    {"f2", "\x1bOQ", {{0, 0x3C}}},
    {"f3", "\x1bOR", {{0, 0x3D}}},
    {"f4", "\x1bOS", {{0, 0x3E}}},
    {"f1 linux", "\x1b[[A", {{0, 0x3B}}},
    {"f5 linux", "\x1b[[E", {{0, 0x3F}}},
    {"f1 urxvt", "\x1b[11~", {{0, 0x3B}}},
    {"f4 urxvt", "\x1b[14~", {{0, 0x3E}}},
    {"f5", "\x1b[15~", {{0, 0x3F}}},
    {"f6", "\x1b[17~", {{0, 0x40}}},
    {"f7", "\x1b[18~", {{0, 0x41}}},
    {"f8", "\x1b[19~", {{0, 0x42}}},
    {"f9", "\x1b[20~", {{0, 0x43}}},
    {"f10", "\x1b[21~", {{0, 0x44}}},
    {"f11", "\x1b[23~", {{0, 0x85}}},
    {"f12", "\x1b[24~", {{0, 0x86}}},
    {"shift f1", "\x1b[1;2P", {{0, 0x54}}},
    {"shift f4", "\x1b[1;2S", {{0, 0x57}}},
    {"shift f5", "\x1b[15;2~", {{0, 0x58}}},
    {"shift f10", "\x1b[21;2~", {{0, 0x5D}}},
    {"shift f3 linux", "\x1b[25~", {{0, 0x56}}},
    {"shift f5 linux", "\x1b[28~", {{0, 0x58}}},
    {"shift f10 linux", "\x1b[34~", {{0, 0x5D}}},
    {"ctrl f1", "\x1b[1;5P", {{0, 0x5E}}},
    {"alt f12", "\x1b[24;3~", {{0, 0x8C}}},
    // Alt with ordinary keys.
    {"alt x", "\x1bx", {{0, 0x2D}}},
    {"alt shift x", "\x1bX", {{0, 0x2D}}},
    // Esc and a byte that no key sends after ESC are two keys, never an
    // Alt combination: an answer typed or pasted right behind Esc.
    {"esc then 1", "\x1b" "1", {{27, 0x01}, {'1', 0x02}}},
    {"esc then 0", "\x1b" "0", {{27, 0x01}, {'0', 0x0B}}},
    {"esc then equals", "\x1b=", {{27, 0x01}, {'=', 0x0D}}},
    {"esc then blank", "\x1b ", {{27, 0x01}, {' ', 0x39}}},
    {"esc then double quote", "\x1b\"", {{27, 0x01}, {'"', 0x28}}},
    {"answer, esc, new answer",
     "1-2\x1b" "3-4",
     {{'1', 0x02}, {'-', 0x0C}, {'2', 0x03}, {27, 0x01}, {'3', 0x04}, {'-', 0x0C}, {'4', 0x05}}},
    {"esc, esc, then a digit", "\x1b\x1b" "5", {{27, 0x01}, {27, 0x01}, {'5', 0x06}}},
    // Esc and a control byte are two keys, never an Alt combination.
    {"esc then enter", "\x1b\r", {{27, 0x01}, {13, 0x1C}}},
    {"esc then backspace", "\x1b\x7f", {{27, 0x01}, {8, 0x0E}}},
    {"esc then ctrl h", "\x1b\x08", {{27, 0x01}, {8, 0x0E}}},
    {"esc then tab", "\x1b\t", {{27, 0x01}, {9, 0x0F}}},
    {"esc then ctrl c", "\x1b\x03", {{27, 0x01}, {3, 0x2E}}},
    {"esc then ctrl j", "\x1b\n", {{27, 0x01}, {10, 0x24}}},
    {"alt [ decided by quiet", "\x1b[", {{0, 0x1A}}},
    {"alt O decided by quiet", "\x1bO", {{0, 0x18}}},
    // Bytes.
    {"backspace 127", "\x7f", {{8, 0x0E}}},
    {"backspace 8", "\x08", {{8, 0x0E}}},
    {"enter", "\r", {{13, 0x1C}}},
    {"ctrl j", "\n", {{10, 0x24}}},
    {"esc alone", "\x1b", {{27, 0x01}}},
    {"two esc", "\x1b\x1b", {{27, 0x01}, {27, 0x01}}},
    {"ctrl c", "\x03", {{3, 0x2E}}},
    {"ctrl a", "\x01", {{1, 0x1E}}},
    {"ctrl z", "\x1a", {{26, 0x2C}}},
    {"ctrl backslash", "\x1c", {{28, 0x2B}}},
    {"ctrl right bracket", "\x1d", {{29, 0x1B}}},
    {"ctrl space", std::string(1, '\0'), {{0, 0x03}}},
    {"letters and digits", "aZ5-", {{'a', 0x1E}, {'Z', 0x2C}, {'5', 0x06}, {'-', 0x0C}}},
    {"blank and punctuation", " ~\"", {{' ', 0x39}, {'~', 0x29}, {'"', 0x28}}},
    {"keypad enter", "\x1bOM", {{13, 0x1C}}},
    {"keypad digit", "\x1bOq", {{'1', 0x4F}}},
    // Not keys: dropped without a trace, the next key still comes.
    {"cursor report", "\x1b[12;40Rx", {{'x', 0x2D}}},
    {"mouse report", "\x1b[<0;3;4Mx", {{'x', 0x2D}}},
    {"unknown tilde", "\x1b[99~x", {{'x', 0x2D}}},
    {"keypad centre", "\x1b[Ex", {{'x', 0x2D}}},
    {"broken off by esc", "\x1b[1;\x1b[A", {{0, 0x48}}},
    {"incomplete at quiet", "\x1b[1;5", {}},
    {"sequences back to back", "\x1b[A\x1bOB\x1b[3~q", {{0, 0x48}, {0, 0x50}, {0, 0x53}, {'q', 0x10}}},
};

TEST(KeyDecoder, TerminalSequencesBecomePcKeys) {
  for (const Case& c : kTerminalSequences) {
    // A new decoder for each case, so that input left over from one sequence cannot change the
    // next.
    KeyDecoder decoder;
    EXPECT_EQ(Show(Decode(decoder, c.bytes)), Show(c.keys)) << c.name;
  }
}

// Every sequence split after every byte gives the same keys: the decoder
// keeps partial input between reads.
TEST(KeyDecoder, SplitInputGivesTheSameKeys) {
  for (const Case& c : kTerminalSequences) {
    // Starts at 1 and stops before the full length, so both parts hold at least one byte, and
    // one-byte cases are passed over. "\x1b[A" is tried as ESC then "[A", and as "\x1b[" then "A".
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      KeyDecoder decoder;
      const std::string first = c.bytes.substr(0, split);
      for (char byte : first) decoder.Feed(static_cast<std::uint8_t>(byte));
      // Drained before the rest is fed, without InputQuiet: a pause between two reads is not quiet
      // input. Calling it here would turn a split-off ESC into an Esc key, and "\x1b[A" would no
      // longer give one cursor key.
      std::vector<Key> keys;
      while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
      const std::vector<Key> rest = Decode(decoder, c.bytes.substr(split));
      keys.insert(keys.end(), rest.begin(), rest.end());
      EXPECT_EQ(Show(keys), Show(c.keys)) << c.name << " split at " << split;
    }
  }
}

// Every byte below 128 that no key sends after ESC (all but '[', 'O', ESC
// and the letters) behind an Esc, delivered together or split: the Esc
// key, then the key that the byte is alone.
TEST(KeyDecoder, EscAndAByteThatCannotContinueAreTwoKeys) {
  std::vector<std::uint8_t> others;
  for (int byte = 0; byte < 0x80; ++byte) {
    const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    // The letter test already covers 'O', so only ESC and '[' are named. That leaves 74 of the 128
    // bytes, zero among them.
    if (byte != 27 && byte != '[' && !letter) others.push_back(static_cast<std::uint8_t>(byte));
  }
  for (const std::uint8_t other : others) {
    KeyDecoder alone;
    // The expected second key comes from the decoder itself, fed the byte alone; the table above
    // pins what a number of these bytes give. The size is asserted before other_keys[0] is read.
    const std::vector<Key> other_keys = Decode(alone, std::string(1, static_cast<char>(other)));
    ASSERT_EQ(other_keys.size(), 1u) << int{other};
    const std::vector<Key> expected = {Key{27, 0x01}, other_keys[0]};

    KeyDecoder together;
    // The brace list makes a string of exactly two characters, so a zero byte is kept and counted
    // by size().
    const std::string bytes = {'\x1b', static_cast<char>(other)};
    together.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // No InputQuiet before this drain: the second byte alone must settle that the ESC was a key of
    // its own.
    std::vector<Key> keys;
    while (together.HasKey()) keys.push_back(together.TakeKey());
    EXPECT_EQ(Show(keys), Show(expected)) << "byte " << int{other} << " without a wait";

    KeyDecoder split;
    split.Feed(27);
    // After ESC alone nothing may come out yet, since the next byte could still make it a sequence
    // or an Alt key.
    EXPECT_FALSE(split.HasKey());
    EXPECT_EQ(Show(Decode(split, std::string(1, static_cast<char>(other)))), Show(expected))
        << "byte " << int{other} << " split";
  }
}

TEST(KeyDecoder, EscWaitsForQuietInput) {
  KeyDecoder decoder;
  decoder.Feed(27);
  EXPECT_FALSE(decoder.HasKey());
  EXPECT_TRUE(decoder.HasPartialInput());
  decoder.InputQuiet();
  ASSERT_TRUE(decoder.HasKey());
  EXPECT_EQ(decoder.TakeKey(), (Key{27, 0x01}));
  // Once quiet has turned the ESC into a key, nothing of it may remain, or the next byte would be
  // read as its continuation.
  EXPECT_FALSE(decoder.HasPartialInput());
}

TEST(KeyDecoder, CompleteKeysComeWithoutWaiting) {
  KeyDecoder decoder;
  // 'B' ends the cursor sequence, so the 'a' behind it is a key of its own. Both must be ready
  // without InputQuiet.
  const std::string bytes = "\x1b[Ba";
  decoder.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(decoder.HasKey());
  EXPECT_EQ(decoder.TakeKey(), (Key{0, 0x50}));
  EXPECT_EQ(decoder.TakeKey(), (Key{'a', 0x1E}));
  EXPECT_FALSE(decoder.HasPartialInput());
}

TEST(KeyDecoder, OverlongSequenceIsDropped) {
  KeyDecoder decoder;
  std::string bytes = "\x1b[";
  // A hundred digits in one parameter. "\x1b[1~" is Home, scan 0x47, so a decoder that cut the
  // parameter down to its first digit would report Home. The test leaves open what else comes out,
  // as long as 'z' is the last key.
  bytes += std::string(100, '1');
  bytes += "~z";
  const auto keys = Decode(decoder, bytes);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back(), (Key{'z', 0x2C}));
  for (const Key& key : keys) EXPECT_NE(key.scan, 0x47) << "no Home from a runaway parameter";
}

TEST(KeyDecoder, ResetForgetsPartialInput) {
  KeyDecoder decoder;
  decoder.Feed(27);
  decoder.Feed('[');
  decoder.Reset();
  EXPECT_FALSE(decoder.HasPartialInput());
  // With the "\x1b[" still kept, this 'A' would complete cursor up, {0, 0x48}. After Reset it is
  // the plain letter.
  EXPECT_EQ(Show(Decode(decoder, "A")), Show({{'A', 0x1E}}));
}

TEST(KeyDecoder, Utf8InputBecomesThePcCharacter) {
  // A decoded character arrives as its PC code with scan 0, so the two bytes of a umlaut become
  // the one key {0x84, 0}. A character without a PC code is dropped, and so is a lead byte whose
  // continuation fails, while the 'a' behind it survives. An ESC in front of the umlaut gives no
  // key of its own.
  const std::vector<Case> cases = {
      {"a umlaut", "\xc3\xa4", {{0x84, 0}}},
      {"box line", "\xe2\x94\x80", {{0xC4, 0}}},
      {"smiley", "\xe2\x98\xba", {{0x01, 0}}},
      {"no pc glyph", "\xe2\x82\xac" "a", {{'a', 0x1E}}},
      {"overlong slash", "\xc0\xaf" "a", {{0xC0, 0}, {0xAF, 0}, {'a', 0x1E}}},
      {"overlong esc", "\xe0\x80\x9b" "a", {{'a', 0x1E}}},
      {"broken continuation", "\xc3" "a", {{'a', 0x1E}}},
      {"truncated at quiet", "\xe2\x94", {}},
      {"alt with umlaut", "\x1b\xc3\xa4", {{0x84, 0}}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder(true);
    EXPECT_EQ(Show(Decode(decoder, c.bytes)), Show(c.keys)) << c.name;
    // Splits fall inside the multibyte characters too, so a half-read character must wait for its
    // remaining bytes instead of being dropped or passed on early.
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      KeyDecoder split_decoder(true);
      for (char byte : c.bytes.substr(0, split)) split_decoder.Feed(static_cast<std::uint8_t>(byte));
      std::vector<Key> keys;
      while (split_decoder.HasKey()) keys.push_back(split_decoder.TakeKey());
      const auto rest = Decode(split_decoder, c.bytes.substr(split));
      keys.insert(keys.end(), rest.begin(), rest.end());
      EXPECT_EQ(Show(keys), Show(c.keys)) << c.name << " split at " << split;
    }
  }
}

TEST(KeyDecoder, HighBytesPassAsTheyAreWithoutUtf8) {
  // The same two bytes that make one key in UTF-8 mode give two here, each with its own value as
  // the character and scan 0.
  KeyDecoder decoder(false);
  EXPECT_EQ(Show(Decode(decoder, "\xc3\xa4")), Show({{0xC3, 0}, {0xA4, 0}}));
}

}  // namespace
}  // namespace lopshear::platform
