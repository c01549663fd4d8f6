/*
 * Types keys into a simulated keyboard, lets the line editor read one answer from them, and checks
 * the answer, the screen, the cursor and the count of beeps. The keys have to be queued before the
 * read, because the read runs until Enter or a break. Whether a pause separates them matters: keys
 * waiting together are entered and drawn as a group, keys with pauses between them one at a time.
 * Most expected columns and cell counts follow from the two-column prompt that the rig writes
 * first.
 */
#include "driver/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/key_source.h"
#include "platform/pc_keys.h"
#include "tests/driver/console_rig.h"

namespace lopshear::driver {
namespace {

using platform::CursorPosition;
using platform::CursorShape;
using platform::Key;
namespace sc = platform::pc_key;

// Keys the key table names that have no constant of their own.
constexpr std::uint8_t kF10 = sc::kF1 + 9;
// The scan code alone does not make this Alt-A: the last row of the key table sends the same 0x1E
// with the character 'a', and that is plain text. Here the character is 0.
constexpr std::uint8_t kAltA = 0x1E;
constexpr std::uint8_t kAlt1 = sc::kDigit1 + sc::kAltDigitOffset;
constexpr std::uint8_t kCtrlPrintScreen = 0x72;

// Keys typed one by one (each its own burst) unless grouped.
struct Script {
  std::vector<Key> keys;
  // The scan code stays 0, so even control characters arrive as characters, not as extended keys.
  // The cast keeps bytes from 0x80 up in the range 128 to 255 where char is signed.
  Script& T(const std::string& characters) {
    for (char c : characters) keys.push_back(Key{static_cast<std::uint8_t>(c), 0});
    return *this;
  }
  // Character 0 marks an extended key, which is told by its scan code alone.
  Script& X(std::uint8_t scan) {
    keys.push_back(Key{0, scan});
    return *this;
  }
  Script& K(std::uint8_t character, std::uint8_t scan) {
    keys.push_back(Key{character, scan});
    return *this;
  }
  // The character 0xE0 with a scan code is a grey key. The same 0xE0 typed through T has scan code
  // 0 and is entered as text, as the row about high bytes shows.
  Script& Grey(std::uint8_t scan) {
    keys.push_back(Key{0xE0, scan});
    return *this;
  }
};

// The calls chained behind this return a reference to the temporary, so a script has to be copied
// within the same expression, as the tables and TypeOneByOne calls do.
Script S() { return Script{}; }

// A cleared screen with a text written before the answer.
struct EditorRig : ConsoleRig {
  // The default prompt fills columns 1 and 2, so an answer starts in column 3 and 78 characters
  // reach exactly to column 80.
  explicit EditorRig(const std::string& before = "? ", int width = 80, int height = 25)
      : ConsoleRig(width, height) {
    console.ClearScreen();
    console.WriteText(before);
  }

  // The pause behind each key keeps the editor from gathering neighbours into a group. Tests that
  // count cell writes or beeps depend on it.
  void TypeOneByOne(const Script& script) {
    for (const Key& key : script.keys) {
      keyboard().Type(key);
      keyboard().Pause();
    }
  }
  // Typed ahead: all keys wait at once.
  void TypeBurst(const std::string& characters) {
    keyboard().Type(characters);
    keyboard().Pause();
  }

  // Each call builds a new editor, so nothing such as insert mode carries over from an earlier
  // read. The script must end in Enter or a break.
  std::string Read() {
    KeyboardKeys keys(machine.keyboard());
    LineEditor editor(console, termination, keys, true);
    return editor.ReadAnswer();
  }
};

TEST(LineEditorTest, KeyTable) {
  struct Case {
    const char* name;
    Script script;  // Enter follows
    std::string answer;
    // Separates keys refused with a beep from keys ignored in silence; the answer alone is "ab"
    // for both.
    int beeps;
  };
  // The editor starts in overwrite mode, so abc, Home, X gives Xbc, and Insert before the X gives
  // Xabc. The X typed after a movement key shows where the edit position went: in "ab--cd--"
  // Ctrl-B goes from 8 back over the dashes to the c at 4, giving "ab--Xd--". A tab enters blanks
  // up to the next multiple of 8: from 2 that is six, and from 0 over "abcdefghij" it is eight,
  // leaving "ij".
  const Case cases[] = {
      {"plain typing", S().T("04-13-93"), "04-13-93", 0},
      {"overwrite replaces", S().T("abc").X(sc::kHome).T("X"), "Xbc", 0},
      {"overwrite extends at the end", S().T("ab").X(sc::kLeft).T("XYZ"), "aXYZ", 0},
      {"insert key", S().T("abc").X(sc::kHome).X(sc::kInsert).T("X"), "Xabc", 0},
      {"insert as Ctrl-R", S().T("abc").X(sc::kHome).T("\x12XY"), "XYabc", 0},
      {"insert toggled off again", S().T("abc").X(sc::kHome).T("\x12\x12X"), "Xbc", 0},
      {"Left switches insert off", S().T("abcd").X(sc::kEnd).X(sc::kInsert).X(sc::kLeft).T("X"),
       "abcX", 0},
      {"Left at position 0", S().X(sc::kLeft).T("a"), "a", 0},
      {"Left as character 29", S().T("ab\x1DX"), "aX", 0},
      {"Right inside", S().T("abc").X(sc::kHome).X(sc::kRight).T("X"), "aXc", 0},
      {"Right at the end enters a blank", S().T("ab").X(sc::kRight).T("c"), "ab c", 0},
      {"Right as character 28", S().T("ab\x1C"), "ab ", 0},
      {"Right switches insert off", S().T("abc").X(sc::kHome).X(sc::kInsert).X(sc::kRight).T("X"),
       "aXc", 0},
      {"Home and End as Ctrl-K and Ctrl-N", S().T("abc\x0B" "X\x0E" "d"), "Xbcd", 0},
      {"grey keys act like the others", S().T("abc").Grey(sc::kHome).T("X"), "Xbc", 0},
      {"Ctrl-Left to the previous word", S().T("one two").X(sc::kCtrlLeft).T("X"), "one Xwo", 0},
      {"Ctrl-Left twice", S().T("one two").X(sc::kCtrlLeft).X(sc::kCtrlLeft).T("X"), "Xne two", 0},
      {"Ctrl-Left inside a word", S().T("one two").X(sc::kLeft).X(sc::kLeft).X(sc::kCtrlLeft).T("X"),
       "one Xwo", 0},
      {"Ctrl-Left over separators", S().T("ab--cd--").T("\x02").T("X"), "ab--Xd--", 0},
      {"Ctrl-Left at the start", S().T("ab").X(sc::kHome).X(sc::kCtrlLeft).T("X"), "Xb", 0},
      {"Ctrl-Right to the next word", S().T("one two three").X(sc::kHome).X(sc::kCtrlRight).T("X"),
       "one Xwo three", 0},
      {"Ctrl-Right from a separator", S().T("a -- b").X(sc::kHome).X(sc::kRight).T("\x06X"),
       "a -- X", 0},
      {"Ctrl-Right past the last word", S().T("one two").X(sc::kHome).T("\x06\x06X"), "one twoX",
       0},
      {"Ctrl-End", S().T("abcdef").X(sc::kHome).X(sc::kRight).X(sc::kRight).X(sc::kCtrlEnd),
       "ab", 0},
      {"Ctrl-End as Ctrl-E at the end", S().T("abc\x05"), "abc", 0},
      {"Esc erases", S().T("abc\x1B" "d"), "d", 0},
      {"Ctrl-U erases", S().T("abc").X(sc::kLeft).T("\x15" "d"), "d", 0},
      {"Ctrl-J does nothing", S().T("ab\nc"), "abc", 0},
      {"Ctrl-J switches insert off", S().T("abc").X(sc::kHome).X(sc::kInsert).T("\nX"), "Xbc", 0},
      {"Backspace", S().T("abc\x08"), "ab", 0},
      {"Backspace in the middle", S().T("abc").X(sc::kLeft).T("\x08"), "ac", 0},
      {"Backspace at 0 deletes under the cursor", S().T("abc").X(sc::kHome).T("\x08"), "bc", 0},
      {"Backspace on nothing", S().T("\x08"), "", 0},
      {"Backspace keeps insert", S().T("abc").X(sc::kInsert).T("\x08X"), "abX", 0},
      {"Del", S().T("abc").X(sc::kHome).X(sc::kDelete), "bc", 0},
      {"Del at the end", S().T("abc").X(sc::kDelete), "abc", 0},
      {"Del keeps insert", S().T("abcd").X(sc::kHome).X(sc::kInsert).X(sc::kDelete).T("X"), "Xbcd",
       0},
      {"Tab to the next multiple of 8", S().T("ab\tc"), "ab      c", 0},
      {"Tab at a multiple of 8", S().T("abcdefgh\t|"), "abcdefgh        |", 0},
      {"Tab overwrites", S().T("abcdefghij").X(sc::kHome).T("\t"), "        ij", 0},
      {"Tab keeps insert", S().T("abc").X(sc::kHome).X(sc::kInsert).T("\tX"), "        Xabc", 0},
      {"Ctrl-T does nothing", S().T("ab\x14" "c"), "abc", 0},
      {"Ctrl-T keeps insert", S().T("abc").X(sc::kHome).X(sc::kInsert).T("\x14X"), "Xabc", 0},
      {"127 is text", S().T("a\x7F"), "a\x7F", 0},
      {"control characters entered as text",
       S().T("\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1A"),
       "\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1A", 0},
      {"high bytes are text", S().T("\x80\xE0\xFF"), "\x80\xE0\xFF", 0},
      {"Enter wherever the edit position is", S().T("abc").X(sc::kHome), "abc", 0},
      {"Up", S().T("a").X(sc::kUp).T("b"), "ab", 1},
      {"Down", S().T("a").X(sc::kDown).T("b"), "ab", 1},
      {"PgUp", S().T("a").X(sc::kPageUp).T("b"), "ab", 1},
      {"PgDn", S().T("a").X(sc::kPageDown).T("b"), "ab", 1},
      {"Shift-Tab", S().T("a").X(sc::kShiftTab).T("b"), "ab", 1},
      {"Ctrl-Home", S().T("a").X(sc::kCtrlHome).T("b"), "ab", 1},
      {"Ctrl-PgUp", S().T("a").X(sc::kCtrlPageUp).T("b"), "ab", 1},
      {"Ctrl-PgDn", S().T("a").X(sc::kCtrlPageDown).T("b"), "ab", 1},
      {"Ctrl-PrtSc", S().T("a").X(kCtrlPrintScreen).T("b"), "ab", 1},
      {"Alt-A", S().T("a").X(kAltA).T("b"), "ab", 1},
      {"Alt-1", S().T("a").X(kAlt1).T("b"), "ab", 1},
      {"Alt-F1", S().T("a").X(sc::kAltF1).T("b"), "ab", 1},
      {"Shift-F1", S().T("a").X(sc::kShiftF1).T("b"), "ab", 1},
      {"Shift-F12", S().T("a").X(sc::kShiftF12).T("b"), "ab", 1},
      {"control characters that beep", S().T("a\x07\x0C\x1E\x1F" "b"), "ab", 4},
      {"beeping keeps insert", S().T("abc").X(sc::kHome).X(sc::kInsert).X(sc::kUp).T("X"), "Xabc",
       1},
      {"F1 is ignored", S().T("a").X(sc::kF1).T("b"), "ab", 0},
      {"F10 is ignored", S().T("a").X(kF10).T("b"), "ab", 0},
      {"F11 and F12 are ignored", S().T("a").X(sc::kF11).X(sc::kF12).T("b"), "ab", 0},
      {"Ctrl-F1 is ignored", S().T("a").X(sc::kCtrlF1).T("b"), "ab", 0},
      {"Ctrl-Up is ignored", S().T("a").X(sc::kCtrlUp).T("b"), "ab", 0},
      {"Ctrl-@ is ignored", S().T("a").X(sc::kCtrlAt).T("b"), "ab", 0},
      {"Alt-Enter", S().T("a").X(sc::kEnter).T("b"), "ab", 1},
      {"Alt-Tab", S().T("a").X(sc::kAltTab).T("b"), "ab", 1},
      {"Alt-Left", S().T("a").X(sc::kAltLeft).T("b"), "ab", 1},
      {"characters with their scan codes",
       S().K('a', 0x1E).K(8, sc::kBackspace).K('b', 0x30).K(9, sc::kTab).K('c', 0x2E),
       "b       c", 0},
  };
  for (const Case& c : cases) {
    // With an empty prompt the first row holds the answer and nothing else, so it can be compared
    // whole.
    EditorRig rig("");
    // The table is const, so Enter is added to a copy.
    Script script = c.script;
    script.T("\r");
    rig.TypeOneByOne(script);
    EXPECT_EQ(rig.Read(), c.answer) << c.name;
    EXPECT_EQ(rig.screen().beeps(), c.beeps) << c.name;
    // RowText gives a row without its trailing blanks, so an answer such as "ab " has to lose its
    // own before the comparison.
    std::string shown = c.answer;
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    EXPECT_EQ(rig.screen().RowText(1), shown) << c.name << ": the screen shows the answer";
  }
}

// Records the cursor each time the editor waits for a key.
class WatchedKeys : public KeySource {
 public:
  WatchedKeys(KeySource& keys, sim::SimScreen& screen) : keys_(keys), screen_(screen) {}
  bool Next(Key& key) override {
    // The state is taken before the call is passed on, so it is what the user would see while the
    // editor waits for this key, not the effect of the key.
    shapes.push_back(screen_.Shape());
    cursors.push_back(screen_.Cursor());
    return keys_.Next(key);
  }
  // Asking whether a key waits records nothing; otherwise the lists would hold more than one entry
  // for a key.
  bool Waiting() override { return keys_.Waiting(); }

  std::vector<CursorShape> shapes;
  std::vector<CursorPosition> cursors;

 private:
  // Both are references, so the key source and the screen must outlive this object.
  KeySource& keys_;
  sim::SimScreen& screen_;
};

TEST(LineEditorTest, CursorShowsModeWhileWaitingAndIsHiddenOtherwise) {
  EditorRig rig;
  // Six keys give six snapshots. The cursor stands in column 3 before the a, 4 before the b and 5
  // before Insert; it is still in 5 but a half block before the c, in 6 before Left, and back in 5
  // as an underline before Enter, because Left switches insert off.
  rig.TypeOneByOne(S().T("ab").X(sc::kInsert).T("c").X(sc::kLeft).T("\r"));
  KeyboardKeys keyboard(rig.machine.keyboard());
  WatchedKeys keys(keyboard, rig.screen());
  LineEditor editor(rig.console, rig.termination, keys, true);
  EXPECT_EQ(editor.ReadAnswer(), "abc");
  using enum CursorShape;
  EXPECT_EQ(keys.shapes, (std::vector<CursorShape>{kUnderline, kUnderline, kUnderline, kHalfBlock,
                                                    kHalfBlock, kUnderline}));
  EXPECT_EQ(keys.cursors, (std::vector<CursorPosition>{{1, 3}, {1, 4}, {1, 5}, {1, 5}, {1, 6},
                                                        {1, 5}}));
  EXPECT_EQ(rig.screen().Shape(), kHidden);
  // Enter was pressed with the cursor on the c in column 5. The console still ends in column 3 + 3
  // = 6, so later output does not overwrite the answer.
  EXPECT_EQ(rig.console.Position(), (CursorPosition{1, 6})) << "behind the answer";
}

TEST(LineEditorTest, AnswerNeverExceeds255Characters) {
  struct Case {
    const char* name;
    Script after;  // keys after 255 characters
  };
  // Each of these would need a 256th character, even Right, which enters a blank at the end of an
  // answer. All must leave the 255 as they were.
  const Case cases[] = {
      {"the 256th character", S().T("y")},
      {"inserting", S().X(sc::kHome).X(sc::kInsert).T("y")},
      {"Right at the end", S().X(sc::kRight)},
      {"Tab at the end", S().T("\t")},
  };
  for (const Case& c : cases) {
    EditorRig rig;
    // Exactly 255 characters fit without a beep, so the single beep expected below belongs to the
    // key that follows.
    rig.TypeBurst(std::string(255, 'x'));
    rig.TypeOneByOne(c.after);
    rig.TypeOneByOne(S().T("\r"));
    EXPECT_EQ(rig.Read(), std::string(255, 'x')) << c.name;
    EXPECT_EQ(rig.screen().beeps(), 1) << c.name;
  }
}

TEST(LineEditorTest, TabThatWouldPassTheLimitIsRefusedWhole) {
  EditorRig rig;
  rig.TypeBurst(std::string(250, 'x'));
  // From 250 the next multiple of 8 is 256, which takes six blanks where only five fit. None is
  // entered, so the y lands directly behind the x's.
  rig.TypeOneByOne(S().T("\t").T("y\r"));
  EXPECT_EQ(rig.Read(), std::string(250, 'x') + "y");
  EXPECT_EQ(rig.screen().beeps(), 1);
}

// A typed-ahead group that does not fit enters what fits and sounds the
// Bell once; what comes after it is refused as typing it one by one would be.
TEST(LineEditorTest, GroupThatWouldPassTheLimitEntersWhatFitsWithOneBell) {
  EditorRig rig;
  rig.TypeBurst(std::string(250, 'x'));
  // Five places are left: 01234 fills them and 56789 is dropped with a single beep, not five.
  rig.TypeBurst("0123456789");
  rig.TypeOneByOne(S().T("\r"));
  EXPECT_EQ(rig.Read(), std::string(250, 'x') + "01234");
  EXPECT_EQ(rig.screen().beeps(), 1);
}

TEST(LineEditorTest, GroupInsertedNearTheLimitEntersWhatFits) {
  EditorRig rig;
  rig.TypeBurst(std::string(250, 'x'));
  // In insert mode at the front the limit counts the whole answer, not the edit position: 250
  // characters are already there, so only 01234 goes in before them. The y then finds the answer
  // full and beeps again.
  rig.TypeOneByOne(S().X(sc::kHome).X(sc::kInsert));
  rig.TypeBurst("0123456789");
  rig.TypeOneByOne(S().T("y\r"));
  EXPECT_EQ(rig.Read(), "01234" + std::string(250, 'x'));
  EXPECT_EQ(rig.screen().beeps(), 2) << "one for the group, one for the y";
}

// 256 and 300 characters typed ahead: groups of 16 fill the answer to
// exactly 255 characters, the first 255.
TEST(LineEditorTest, LongBurstFillsTheAnswerWithItsFirst255Characters) {
  // Fifteen groups of 16 make 240 characters, and the sixteenth group has room for 15 of its 16.
  // With 256 characters that is the end; with 300 another 44 follow, and the test leaves open how
  // many beeps those cause.
  for (const std::size_t length : {std::size_t{256}, std::size_t{300}}) {
    EditorRig rig;
    std::string burst;
    // The running alphabet shows which characters were kept; a row of equal letters would only
    // show how many.
    for (std::size_t i = 0; i < length; ++i) burst.push_back(static_cast<char>('a' + i % 26));
    rig.TypeBurst(burst);
    rig.TypeOneByOne(S().T("\r"));
    EXPECT_EQ(rig.Read(), burst.substr(0, 255)) << length;
    EXPECT_GE(rig.screen().beeps(), 1) << length;
  }
}

// Inserting at the front redraws the rest of the answer: a typed-ahead
// burst is entered as one group and drawn once, one key at a time is drawn
// key by key.
TEST(LineEditorTest, TypedAheadGroupIsDrawnAtOnce) {
  EditorRig rig;
  rig.TypeBurst("0123456789");
  rig.TypeOneByOne(S().X(sc::kHome).X(sc::kInsert));
  // Nothing has been read yet at this point, so the difference taken below also holds the 10 cells
  // of the first burst. The 14 that remain are the four new characters and the ten redrawn behind
  // them.
  const int before = rig.screen().cell_writes();
  rig.TypeBurst("abcd");
  rig.TypeOneByOne(S().T("\r"));
  EXPECT_EQ(rig.Read(), "abcd0123456789");
  EXPECT_EQ(rig.screen().RowText(1), "? abcd0123456789");
  EXPECT_EQ(rig.screen().cell_writes() - before - 10, 14) << "the burst of 10, then one drawing";
}

TEST(LineEditorTest, KeysTypedOneByOneAreDrawnOneByOne) {
  EditorRig rig;
  rig.TypeBurst("0123456789");
  rig.TypeOneByOne(S().X(sc::kHome).X(sc::kInsert).T("abcd\r"));
  const int before = rig.screen().cell_writes();
  EXPECT_EQ(rig.Read(), "abcd0123456789");
  // Each inserted key writes itself and the ten digits behind it, 11 cells, so four keys cost 44
  // where the group in the test above costs 14.
  EXPECT_EQ(rig.screen().cell_writes() - before, 10 + 4 * 11) << "each key redraws the rest";
}

TEST(LineEditorTest, GroupHoldsAtMostSixteenCharacters) {
  EditorRig rig;
  rig.TypeBurst("0123456789");
  rig.TypeOneByOne(S().X(sc::kHome).X(sc::kInsert));
  rig.TypeBurst(std::string(20, 'a'));
  rig.TypeOneByOne(S().T("\r"));
  const int before = rig.screen().cell_writes();
  EXPECT_EQ(rig.Read(), std::string(20, 'a') + "0123456789");
  // The burst of 10; sixteen entered with the ten behind them; four with the ten.
  EXPECT_EQ(rig.screen().cell_writes() - before, 10 + 26 + 14);
}

TEST(LineEditorTest, OtherKeyEntersTheGroupBeforeItActs) {
  EditorRig rig;
  // There is no pause between these calls, so Home is already waiting while abc is gathered. If
  // Home acted before the group was entered, the X would not replace the a.
  rig.keyboard().Type("abc");
  rig.keyboard().Type(Key{0, sc::kHome});
  rig.keyboard().Type("X\r");
  rig.keyboard().Pause();
  EXPECT_EQ(rig.Read(), "Xbc");
}

TEST(LineEditorTest, ShrinkingBlanksWhatIsNoLongerNeeded) {
  EditorRig rig;
  // Ctrl-End at position 1 cuts off bcdef, which is already on the screen and has to be blanked
  // there.
  rig.TypeOneByOne(S().T("abcdef").X(sc::kHome).X(sc::kRight).X(sc::kCtrlEnd));
  rig.TypeOneByOne(S().T("\r"));
  EXPECT_EQ(rig.Read(), "a");
  EXPECT_EQ(rig.screen().RowText(1), "? a");
  // Column 4 showed the b. Its blank must carry the current colour, or a shortened answer would
  // leave a trail in another one.
  EXPECT_EQ(rig.screen().At(1, 4).attribute, rig.console.CurrentColour());
}

TEST(LineEditorTest, AnswerIsDrawnInTheCurrentColour) {
  EditorRig rig;
  // The colour changes after the prompt is written, so only cells drawn by the editor can have it.
  rig.console.SetColour(14);
  rig.TypeOneByOne(S().T("0\x01\r"));
  EXPECT_EQ(rig.Read(), "0\x01");
  EXPECT_EQ(rig.screen().At(1, 3).attribute, 14);
  EXPECT_EQ(rig.screen().At(1, 4).character, 0x01) << "glyph, not a control code";
  EXPECT_EQ(rig.screen().At(1, 4).attribute, 14);
}

TEST(LineEditorTest, LongAnswerRunsOverRowsAndScrollsTheWindow) {
  EditorRig rig;
  // Columns 50 to 80 hold the 31 a's. Row 24 is the last of the window, so the b's scroll it: the
  // a's move up to row 23, the nine b's stand in row 24, and the cursor ends in column 10.
  rig.console.SetPosition({24, 50});
  rig.TypeBurst(std::string(31, 'a') + std::string(9, 'b'));
  rig.TypeOneByOne(S().T("\r"));
  EXPECT_EQ(rig.Read(), std::string(31, 'a') + std::string(9, 'b'));
  EXPECT_EQ(rig.screen().RowText(23).substr(49), std::string(31, 'a'));
  EXPECT_EQ(rig.screen().RowText(24), std::string(9, 'b'));
  EXPECT_EQ(rig.screen().RowText(25), "") << "the bottom row is outside the window";
  EXPECT_EQ(rig.console.Position(), (CursorPosition{24, 10}));
}

TEST(LineEditorTest, AnswerEndingInTheLastColumnLeavesAPendingWrap) {
  EditorRig rig;
  rig.TypeBurst(std::string(78, 'a'));
  rig.TypeOneByOne(S().T("\r"));
  EXPECT_EQ(rig.Read(), std::string(78, 'a'));
  // Column 81 means that the row is full and the wrap is still to come. The line end uses up that
  // wrap instead of adding a row of its own.
  EXPECT_EQ(rig.console.Position(), (CursorPosition{1, 81}));
  rig.console.LineEnd();
  EXPECT_EQ(rig.console.Position(), (CursorPosition{2, 1})) << "one row down, not two";
}

// The cursor behind a full last row of the window needs a row of its own:
// the window scrolls as ordinary output would at the line end.
TEST(LineEditorTest, FullLastRowOfTheWindowScrollsForTheCursor) {
  EditorRig rig;
  rig.console.SetPosition({24, 3});
  rig.TypeBurst(std::string(78, 'a'));
  rig.TypeOneByOne(S().T("\r"));
  EXPECT_EQ(rig.Read(), std::string(78, 'a'));
  EXPECT_EQ(rig.screen().RowText(23), "  " + std::string(78, 'a'));
  // The window has already scrolled, so the pending wrap belongs to row 23, and the line end only
  // moves into the free row 24.
  EXPECT_EQ(rig.console.Position(), (CursorPosition{23, 81}));
  rig.console.LineEnd();
  EXPECT_EQ(rig.console.Position(), (CursorPosition{24, 1}));
  EXPECT_EQ(rig.screen().RowText(23), "  " + std::string(78, 'a')) << "no second scroll";
  EXPECT_EQ(rig.screen().RowText(25), "");
}

TEST(LineEditorTest, AnswerStartsOnTheNextRowBehindAFullRow) {
  EditorRig rig;
  rig.console.WriteText(std::string(78, '.'));
  // The prompt and 78 dots fill the row. Without the pending wrap the rest of the test would prove
  // nothing, so it stops here if there is none.
  ASSERT_EQ(rig.console.Position().column, 81);
  rig.TypeOneByOne(S().T("ab\r"));
  EXPECT_EQ(rig.Read(), "ab");
  EXPECT_EQ(rig.screen().RowText(2), "ab");
}

TEST(LineEditorTest, BreakEndsTheRunWithBreakBehindTheAnswer) {
  // A break arrives in two forms, as character 3 with a scan code and as a key with both parts 0.
  for (const Key breaking : {Key{3, 0x2E}, Key{0, 0}}) {
    EditorRig rig;
    rig.keyboard().Type("04-1");
    // Home moves the edit position to the front, so the note lands behind the answer only if the
    // editor goes there before the run ends.
    rig.keyboard().Type(Key{0, sc::kHome});
    rig.keyboard().Type(breaking);
    rig.keyboard().Type("3-93\r");
    rig.keyboard().Pause();
    // This key is typed after the pause, so it is not among the waiting keys that the break
    // discards and is left for the key wait.
    rig.keyboard().Type("k");  // the key for the key wait
    EXPECT_EQ(rig.RunToEnd([&] { rig.Read(); }), fatal::kBreakNote);
    EXPECT_EQ(rig.screen().RowText(1), "? 04-1*Break*");
    EXPECT_EQ(rig.screen().RowText(2), "Hit any key to return to system");
    // The seven are four characters, Home, the break and the k; the "3-93" and Enter are not
    // counted.
    EXPECT_EQ(rig.keyboard().keys_read(), 7u) << "the keys behind the break were discarded";
  }
}

TEST(LineEditorTest, BreakBehindAFullRowGoesToTheNextRow) {
  EditorRig rig;
  rig.TypeBurst(std::string(78, 'a'));
  // Here character 3 comes with scan code 0 and is a break all the same, so the scan code does not
  // decide it.
  rig.TypeOneByOne(S().T("\x03"));
  EXPECT_EQ(rig.RunToEnd([&] { rig.Read(); }), fatal::kBreakNote);
  EXPECT_EQ(rig.screen().RowText(1), "? " + std::string(78, 'a'));
  EXPECT_EQ(rig.screen().RowText(2), "*Break*");
}

TEST(LineEditorGeometryTest, FortyColumnAnswerWraps) {
  ConsoleRig rig(40, 25);
  rig.console.ClearScreen();
  rig.console.WriteText(std::string(30, '.'));
  // Thirty dots leave ten columns of the 40, so ten a's end the first row and five start the
  // second. Enter waits in the same burst and must not be taken into the group.
  rig.keyboard().Type(std::string(15, 'a') + "\r");
  KeyboardKeys keys(rig.machine.keyboard());
  LineEditor editor(rig.console, rig.termination, keys, true);
  EXPECT_EQ(editor.ReadAnswer(), std::string(15, 'a'));
  EXPECT_EQ(rig.screen().RowText(1), std::string(30, '.') + std::string(10, 'a'));
  EXPECT_EQ(rig.screen().RowText(2), std::string(5, 'a'));
}

}  // namespace
}  // namespace lopshear::driver
