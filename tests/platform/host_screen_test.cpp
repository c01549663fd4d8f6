// The screen's ANSI output, read back through a terminal emulator: what the
// emulator shows must be what the cell buffer holds.
#include "host/posix/posix_screen.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/posix/posix_terminal.h"
#include "platform/cp437.h"

namespace lopshear::posix {
namespace {

using platform::CursorPosition;
using platform::CursorShape;
using platform::ScreenMode;
namespace cp437 = platform::cp437;

// PC colours keep blue in bit 0 and red in bit 2, ANSI the other way round, so the table swaps
// those two bits; bit 3, brightness, is added back unchanged. Yellow, 0x0E, gives kAnsiOrder[6] =
// 3, plus 8, which is palette entry 11.
int PaletteIndex(int pc_colour) {
  static const int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsiOrder[pc_colour & 7] + (pc_colour & 8);
}

// The screen writes into the slave end of a pseudo-terminal; the test reads the master end and
// feeds it to libvterm. Each test calls Open first, and output has to be pumped before the
// emulator is looked at.
class EmulatedScreen : public ::testing::Test {
 protected:
  // The size reaches the screen through the pty's window and the emulator through vterm_new, and
  // both have to agree for the cells to line up. A failed ASSERT here returns from Open but does
  // not end the calling test.
  void Open(int columns, int rows, ScreenStyle style = {}) {
    winsize window{};
    window.ws_col = static_cast<unsigned short>(columns);
    window.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &window), 0);
    // Non-blocking, so that Pump's last read comes back with an error when nothing is left instead
    // of waiting for more output.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    terminal_ = std::make_unique<PosixTerminal>(slave_);
    screen_ = std::make_unique<PosixScreen>(*terminal_, style);
    // libvterm takes the rows first, the opposite of Open's own order.
    vterm_ = vterm_new(rows, columns);
    vterm_set_utf8(vterm_, 1);
    vterm_screen_ = vterm_obtain_screen(vterm_);
    // libvterm keeps a pointer to this structure rather than a copy, which is why it is a member
    // and not a local. The callbacks left null are simply not called.
    callbacks_.settermprop = &EmulatedScreen::OnProperty;
    vterm_screen_set_callbacks(vterm_screen_, &callbacks_, this);
    // The reset comes after the callbacks are set, so the cursor properties it announces are
    // recorded by OnProperty.
    vterm_screen_reset(vterm_screen_, 1);
    // What the terminal showed before is not known: the run starts by
    // clearing the screen, and so do the tests.
    screen_->SetMode(screen_->Mode());
    // Takes in the opening clear. Its bytes stay in raw_ as well, so tests that search for
    // particular output clear raw_ first.
    Pump();
  }

  // The screen holds a reference to the terminal and goes first. The master end stays open until
  // both are gone, so anything they still write has a reader's end. The two checks cover an Open
  // that failed early.
  void TearDown() override {
    screen_.reset();
    terminal_.reset();
    if (master_ >= 0) close(master_);
    if (vterm_ != nullptr) vterm_free(vterm_);
  }

  // Static because libvterm calls it through a C function pointer; user is the fixture handed over
  // in Open. Other properties are accepted and ignored, and 1 tells the library that the property
  // was handled.
  static int OnProperty(VTermProp property, VTermValue* value, void* user) {
    auto* self = static_cast<EmulatedScreen*>(user);
    if (property == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
    if (property == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = value->number;
    return 1;
  }

  // Everything the screen wrote, into the emulator.
  void Pump() {
    char buffer[4096];
    ssize_t got = 0;
    // A sequence cut in two at the end of the buffer does no harm: the emulator's parser keeps its
    // state from one write to the next.
    while ((got = read(master_, buffer, sizeof buffer)) > 0) {
      raw_.append(buffer, static_cast<size_t>(got));
      vterm_input_write(vterm_, buffer, static_cast<size_t>(got));
    }
  }

  VTermScreenCell CellAt(int row, int column) {
    VTermScreenCell cell{};
    // The screen counts rows and columns from 1, the emulator from 0: the screen's (1, 1) is the
    // emulator's (0, 0).
    vterm_screen_get_cell(vterm_screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }

  // Every cell of the emulator against the buffer: glyph, colours, blink.
  void ExpectEmulatorShowsTheBuffer() {
    // Pending output is taken in first, so callers need not pump. The comparison stops at the
    // first cell that differs, but the calling test goes on.
    Pump();
    const ScreenMode mode = screen_->Mode();
    for (int row = 1; row <= mode.height; ++row) {
      for (int column = 1; column <= mode.width; ++column) {
        const VTermScreenCell cell = CellAt(row, column);
        const std::uint8_t character = screen_->CharacterAt(row, column);
        const std::uint8_t attribute = screen_->AttributeAt(row, column);
        // The emulator reports 0 for a cell that was erased and not written since; on the screen
        // that is a blank.
        const std::uint32_t shown = cell.chars[0] == 0 ? ' ' : cell.chars[0];
        ASSERT_EQ(shown, cp437::ToUnicode(character)) << "row " << row << " column " << column;
        // A terminal's default colour is not an indexed one. This catches cells drawn with no
        // colour set, and idx holds a palette number only for the indexed kind.
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg)) << "row " << row << " column " << column;
        // Bits 0 to 3 of the attribute are the foreground, 4 to 6 the background, 7 blink. For
        // 0x1E the emulator must show foreground 14 as entry 11, background 1 as entry 4, and no
        // blink.
        ASSERT_EQ(cell.fg.indexed.idx, PaletteIndex(attribute & 0x0F))
            << "row " << row << " column " << column;
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg));
        ASSERT_EQ(cell.bg.indexed.idx, PaletteIndex((attribute >> 4) & 0x07))
            << "row " << row << " column " << column;
        ASSERT_EQ(cell.attrs.blink != 0, (attribute & 0x80) != 0)
            << "row " << row << " column " << column;
      }
    }
  }

  // Pumps first, so a move still waiting in the pty counts, then goes back to counting from 1.
  CursorPosition EmulatorCursor() {
    Pump();
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return CursorPosition{position.row + 1, position.col + 1};
  }

  // The text is taken as code page 437 bytes, one a cell, not as UTF-8. Pumping after each write
  // keeps the pty from filling up, which would block the writer: the reader is this same thread.
  void WriteText(int row, int column, const std::string& text, std::uint8_t attribute) {
    screen_->WriteCells(row, column, reinterpret_cast<const std::uint8_t*>(text.data()),
                        text.size(), attribute);
    Pump();
  }

  // Looks at what the emulator already has, without pumping. Trailing blanks are dropped whatever
  // their colours, so a blanked row gives an empty string.
  std::string EmulatorRow(int row) {
    std::string text;
    for (int column = 1; column <= screen_->Mode().width; ++column) {
      const VTermScreenCell cell = CellAt(row, column);
      cp437::AppendUtf8(text, cell.chars[0] == 0 ? ' ' : cell.chars[0]);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<PosixTerminal> terminal_;
  std::unique_ptr<PosixScreen> screen_;
  VTerm* vterm_ = nullptr;
  VTermScreen* vterm_screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;
  int cursor_shape_ = 0;
  // The bytes read since Open or since the last clear, for tests that check the sequences
  // themselves and not just their effect.
  std::string raw_;
};

TEST(SgrOfAttribute, PcColoursInAnsiOrder) {
  struct Case {
    std::uint8_t attribute;
    const char* sgr;
  };
  // Each sequence begins with 0, so blink from an earlier cell does not carry over. In 0x8E the
  // low four bits are 14: PC 6 becomes ANSI 3, and brightness makes it 93. The background is 0, so
  // 40, and bit 7 adds the final 5.
  const Case cases[] = {
      {0x07, "\x1b[0;37;40m"},     // light grey on black
      {0x01, "\x1b[0;34;40m"},     // blue
      {0x03, "\x1b[0;36;40m"},     // cyan
      {0x04, "\x1b[0;31;40m"},     // red
      {0x06, "\x1b[0;33;40m"},     // brown
      {0x0B, "\x1b[0;96;40m"},     // light cyan
      {0x0E, "\x1b[0;93;40m"},     // yellow
      {0x0F, "\x1b[0;97;40m"},     // bright white
      {0x1E, "\x1b[0;93;44m"},     // yellow on blue
      {0x4F, "\x1b[0;97;41m"},     // white on red
      {0x70, "\x1b[0;30;47m"},     // black on grey
      {0x8E, "\x1b[0;93;40;5m"},   // blinking yellow
      {0xFF, "\x1b[0;97;47;5m"},
  };
  for (const Case& c : cases) EXPECT_EQ(SgrOfAttribute(c.attribute), c.sgr) << int(c.attribute);
}

TEST_F(EmulatedScreen, EveryAttributeShowsItsColours) {
  Open(32, 9);
  for (int attribute = 0; attribute < 256; ++attribute) {
    // Attributes 0 to 255 fill rows 1 to 8 of 32 columns, and row 9 stays as the clear left it.
    // Attribute 0x1E, 30, goes to row 1, column 31, with the letter E.
    const std::uint8_t character = static_cast<std::uint8_t>('A' + attribute % 26);
    screen_->WriteCells(1 + attribute / 32, 1 + attribute % 32, &character, 1,
                        static_cast<std::uint8_t>(attribute));
    Pump();
  }
  ExpectEmulatorShowsTheBuffer();
}

TEST_F(EmulatedScreen, GlyphsOfAllBytes) {
  Open(32, 9);
  for (int byte = 0; byte < 256; ++byte) {
    const auto character = static_cast<std::uint8_t>(byte);
    // The range includes bytes such as 0x07 and 0x1B, which a terminal would obey if they were
    // sent as they are; they have to arrive as the glyphs the code page gives them.
    screen_->WriteCells(1 + byte / 32, 1 + byte % 32, &character, 1, 0x07);
    Pump();
  }
  ExpectEmulatorShowsTheBuffer();
  // 0xC4 is 196: 196 / 32 = 6 puts it in row 7, and 196 % 32 = 4 in column 5.
  EXPECT_EQ(CellAt(7, 5).chars[0], 0x2500u);  // byte 0xC4
  EXPECT_EQ(CellAt(1, 2).chars[0], 0x263Au);  // byte 0x01
}

TEST_F(EmulatedScreen, WritingCellsLeavesTheCursorWhereItWas) {
  Open(40, 10);
  screen_->SetCursor({4, 7});
  WriteText(2, 35, "overlong text", 0x1E);  // clipped at the last column
  EXPECT_EQ(EmulatorCursor(), (CursorPosition{4, 7}));
  EXPECT_EQ(screen_->Cursor(), (CursorPosition{4, 7}));
  // Columns 35 to 40 take six of the thirteen characters; the empty row below shows that the rest
  // did not wrap.
  EXPECT_EQ(EmulatorRow(2), std::string(34, ' ') + "overlo");
  EXPECT_EQ(EmulatorRow(3), "");
  ExpectEmulatorShowsTheBuffer();
}

TEST_F(EmulatedScreen, TextWindowScrollsAndTheBottomRowStays) {
  Open(20, 6);
  for (int row = 1; row <= 6; ++row) WriteText(row, 1, "row " + std::to_string(row), 0x0F);
  // The arguments are first row, last row, lines and the attribute for the rows that come free.
  // Row 5 is filled with blanks in 0x1E across the full width, hence the look at column 20 below.
  screen_->ScrollUp(1, 5, 1, 0x1E);
  ExpectEmulatorShowsTheBuffer();
  EXPECT_EQ(EmulatorRow(1), "row 2");
  EXPECT_EQ(EmulatorRow(4), "row 5");
  EXPECT_EQ(EmulatorRow(5), "");
  EXPECT_EQ(screen_->AttributeAt(5, 20), 0x1E);
  EXPECT_EQ(EmulatorRow(6), "row 6");

  // The window held rows 2 to 5 and a blank one; two lines further, "row 4" is at the top.
  screen_->ScrollUp(1, 5, 2, 0x07);
  ExpectEmulatorShowsTheBuffer();
  EXPECT_EQ(EmulatorRow(1), "row 4");
  EXPECT_EQ(EmulatorRow(6), "row 6");
}

TEST_F(EmulatedScreen, WholeScreenScrollThenTheWindowAgain) {
  Open(20, 5);
  for (int row = 1; row <= 5; ++row) WriteText(row, 1, "row " + std::to_string(row), 0x07);
  screen_->ScrollUp(1, 5, 1, 0x07);  // teletype output scrolls the whole screen
  ExpectEmulatorShowsTheBuffer();
  EXPECT_EQ(EmulatorRow(4), "row 5");
  EXPECT_EQ(EmulatorRow(5), "");
  WriteText(5, 1, "bottom", 0x07);
  // The scrolling region has to shrink again after the whole-screen scroll. Were it still five
  // rows, "bottom" would move up to row 4.
  screen_->ScrollUp(1, 4, 1, 0x07);
  ExpectEmulatorShowsTheBuffer();
  EXPECT_EQ(EmulatorRow(5), "bottom");
}

TEST_F(EmulatedScreen, BlankingAWindowAndClearingByMode) {
  Open(20, 5);
  for (int row = 1; row <= 5; ++row) WriteText(row, 1, "some text here", 0x4F);
  // A count of 0 blanks the window instead of moving it: rows 2 and 3 go blank in 0x30 and the
  // text in row 4 stays.
  screen_->ScrollUp(2, 3, 0, 0x30);
  ExpectEmulatorShowsTheBuffer();
  EXPECT_EQ(EmulatorRow(2), "");
  EXPECT_EQ(EmulatorRow(4), "some text here");
  screen_->SetCursor({3, 3});
  // Setting the mode already in force still clears the screen to 0x07 and puts the cursor at (1,
  // 1).
  screen_->SetMode(screen_->Mode());
  ExpectEmulatorShowsTheBuffer();
  EXPECT_EQ(screen_->Cursor(), (CursorPosition{1, 1}));
  EXPECT_EQ(EmulatorCursor(), (CursorPosition{1, 1}));
  EXPECT_EQ(screen_->AttributeAt(5, 20), 0x07);
}

TEST_F(EmulatedScreen, CursorShownHiddenAndShaped) {
  Open(20, 5);
  screen_->SetCursor({3, 9});
  screen_->SetShape(CursorShape::kHidden);
  Pump();
  EXPECT_FALSE(cursor_visible_);
  screen_->SetShape(CursorShape::kUnderline);
  Pump();
  EXPECT_TRUE(cursor_visible_);
  EXPECT_EQ(cursor_shape_, VTERM_PROP_CURSORSHAPE_UNDERLINE);
  screen_->SetShape(CursorShape::kHalfBlock);
  Pump();
  // The emulator knows no half block, so it shows a full one, while the screen still reports the
  // shape it was asked for.
  EXPECT_EQ(cursor_shape_, VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_EQ(screen_->Shape(), CursorShape::kHalfBlock);
  EXPECT_EQ(EmulatorCursor(), (CursorPosition{3, 9}));
  // Drawing with the cursor hidden; shown again, it is where the screen has it.
  screen_->SetShape(CursorShape::kHidden);
  WriteText(5, 1, "text", 0x07);
  screen_->SetShape(CursorShape::kUnderline);
  EXPECT_EQ(EmulatorCursor(), (CursorPosition{3, 9}));
  screen_->SetShape(CursorShape::kHidden);
  WriteText(1, 1, "more", 0x07);
  // A move of the hidden cursor is not sent at once. Restore has to send it, or the cursor would
  // be left where "more" ended.
  screen_->SetCursor({2, 2});
  terminal_->Restore();
  EXPECT_EQ(EmulatorCursor(), (CursorPosition{2, 2})) << "handed back at the cursor";
}

TEST_F(EmulatedScreen, LinuxConsoleShapesWithoutDecscusr) {
  Open(20, 5, ScreenStyle{true, true});
  raw_.clear();
  screen_->SetShape(CursorShape::kUnderline);
  screen_->SetShape(CursorShape::kHalfBlock);
  screen_->SetShape(CursorShape::kBlock);
  Pump();
  EXPECT_NE(raw_.find("\x1b[?2c"), std::string::npos);
  EXPECT_NE(raw_.find("\x1b[?4c"), std::string::npos);
  EXPECT_NE(raw_.find("\x1b[?8c"), std::string::npos);
  // A space and a q end the DECSCUSR sequence whatever its shape number, so this one search rules
  // out all of its forms.
  EXPECT_EQ(raw_.find(" q"), std::string::npos);
}

TEST_F(EmulatedScreen, PlainBytesWithoutUtf8) {
  Open(20, 5, ScreenStyle{false, false});
  raw_.clear();
  // The literal is split because a hex escape takes in any hex digit after it, and A is one.
  // Control bytes go out as question marks, while 0xC4 goes out as the single byte it is.
  WriteText(1, 1, std::string("\x1b" "A\xc4\x07", 4), 0x07);
  EXPECT_NE(raw_.find("?A\xc4?"), std::string::npos) << raw_;
  EXPECT_EQ(raw_.find('\x07'), std::string::npos);
}

TEST_F(EmulatedScreen, HandingBackResetsRegionColoursAndShowsTheCursor) {
  Open(20, 5);
  for (int row = 1; row <= 5; ++row) WriteText(row, 1, "row " + std::to_string(row), 0x1E);
  screen_->SetShape(CursorShape::kHidden);
  screen_->SetCursor({4, 6});
  terminal_->Restore();
  Pump();
  EXPECT_TRUE(cursor_visible_);
  EXPECT_EQ(EmulatorCursor(), (CursorPosition{4, 6}));
  // The whole screen scrolls again, the bottom row with it.
  vterm_input_write(vterm_, "\x1b[5;1H\n", 7);
  EXPECT_EQ(EmulatorRow(4), "row 5");
}

TEST_F(EmulatedScreen, AfterAChildTheCursorIsTakenFromTheTerminal) {
  Open(20, 5);
  WriteText(5, 1, "bottom", 0x07);
  terminal_->Suspend();
  const std::string answer = "k\x1b[3;8R";  // a key typed meanwhile, then the report
  // The emulator's own answers are not passed back to the pty, so the report is written by hand,
  // and before the query. The screen must pick it out of the input and leave the k for the next
  // Read.
  ASSERT_EQ(write(master_, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  terminal_->Resume();
  EXPECT_TRUE(screen_->TakeOverTerminalCursor());
  EXPECT_EQ(screen_->Cursor(), (CursorPosition{3, 8}));
  EXPECT_EQ(EmulatorCursor(), (CursorPosition{3, 8}));
  std::uint8_t byte = 0;
  ASSERT_EQ(terminal_->Read(&byte, 1, 0), 1);
  EXPECT_EQ(byte, 'k');
  // The text window is the scrolling region again.
  screen_->ScrollUp(1, 4, 1, 0x07);
  Pump();
  EXPECT_EQ(EmulatorRow(5), "bottom");
}

// The arguments are the value of TERM, the value of NO_COLOR and whether the output is UTF-8. Just
// the exact name "dumb", an empty TERM or none at all makes a teletype; a longer name that starts
// with "dumb" does not.
TEST(ScreenStyle, FromTheEnvironment) {
  const ScreenStyle xterm = StyleFor("xterm-256color", nullptr, true);
  EXPECT_FALSE(xterm.teletype);
  EXPECT_TRUE(xterm.colour);
  EXPECT_FALSE(xterm.linux_console);
  EXPECT_TRUE(xterm.utf8);
  EXPECT_TRUE(StyleFor("dumb", nullptr, true).teletype);
  EXPECT_TRUE(StyleFor(nullptr, nullptr, true).teletype) << "TERM unset";
  EXPECT_TRUE(StyleFor("", nullptr, true).teletype) << "TERM empty";
  EXPECT_FALSE(StyleFor("dumb-emacs-ansi", nullptr, true).teletype);
  EXPECT_FALSE(StyleFor("xterm", "1", false).colour);
  EXPECT_FALSE(StyleFor("xterm", "1", false).utf8);
  EXPECT_FALSE(StyleFor("xterm", "1", false).teletype) << "NO_COLOR keeps the rest";
  EXPECT_TRUE(StyleFor("xterm", "", false).colour) << "an empty NO_COLOR does not count";
  EXPECT_TRUE(StyleFor("linux", nullptr, true).linux_console);
}

// NO_COLOR: no SGR colour at all, the terminal's own colours show; blink,
// cursor addressing and everything else stay.
TEST_F(EmulatedScreen, NoColourKeepsEverythingButTheColours) {
  ScreenStyle style;
  style.colour = false;
  Open(20, 5, style);
  WriteText(2, 3, "cyan", 0x03);
  WriteText(3, 5, "blink", 0x8E);
  WriteText(5, 1, "bottom", 0x1F);
  // The rows move up by one, so "cyan" is looked for in row 1 and "blink" in row 2 below.
  screen_->ScrollUp(1, 4, 1, 0x07);
  Pump();
  for (int foreground = 30; foreground <= 37; ++foreground) {
    // The semicolons on both sides match a foreground in the middle of a colour sequence and not
    // the row number of a cursor address, which follows a bracket.
    std::string parameter = ";";
    parameter += std::to_string(foreground);
    parameter += ';';
    EXPECT_EQ(raw_.find(parameter), std::string::npos) << raw_;
  }
  EXPECT_EQ(raw_.find(";40m"), std::string::npos);
  EXPECT_EQ(raw_.find("96;"), std::string::npos);
  EXPECT_EQ(EmulatorRow(1), "  cyan");
  EXPECT_EQ(EmulatorRow(2), "    blink");
  EXPECT_EQ(EmulatorRow(5), "bottom");
  const VTermScreenCell cyan = CellAt(1, 3);
  const VTermScreenCell bottom = CellAt(5, 1);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cyan.fg));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cyan.bg));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&bottom.fg));
  EXPECT_NE(CellAt(2, 5).attrs.blink, 0u);
  EXPECT_EQ(CellAt(1, 3).attrs.blink, 0u);
  screen_->SetCursor({4, 2});
  screen_->SetShape(CursorShape::kUnderline);
  EXPECT_EQ(EmulatorCursor(), (CursorPosition{4, 2}));
  EXPECT_EQ(cursor_shape_, VTERM_PROP_CURSORSHAPE_UNDERLINE);
}

// A terminal that cannot address the cursor: the rows go out as plain text
// with carriage returns and line feeds, as on redirected output; nothing
// else reaches it.
TEST_F(EmulatedScreen, TeletypeShowsTheRowsAsPlainText) {
  ScreenStyle style;
  style.teletype = true;
  Open(40, 6, style);
  EXPECT_EQ(raw_, "") << "clearing the screen prints nothing";
  // Unlike WriteText this does not pump, so the output of several calls is looked at as one
  // string.
  auto write = [this](int row, int column, const std::string& text) {
    screen_->WriteCells(row, column, reinterpret_cast<const std::uint8_t*>(text.data()),
                        text.size(), 0x0F);
  };
  // As the console writes its screens: hidden cursor, clear, rows.
  screen_->SetShape(CursorShape::kHidden);
  screen_->ScrollUp(1, 5, 0, 0x07);
  write(6, 1, std::string(40, ' '));
  screen_->SetCursor({1, 1});
  write(1, 1, "Banner");
  screen_->SetCursor({2, 1});
  write(2, 1, "Notice");
  screen_->SetCursor({3, 1});
  screen_->SetCursor({4, 1});
  write(4, 1, "Date : ");
  write(4, 8, "? ");
  Pump();
  // Each step down a row is one line end, and the row left empty adds another. "Date : " fills
  // columns 1 to 7, so the question mark at column 8 follows on without any movement.
  EXPECT_EQ(raw_, "Banner\r\nNotice\r\n\r\nDate : ? ");

  // The prompt, as the line editor draws it: the cursor hidden while the
  // answer is drawn, shown at the edit position; the print head is the
  // cursor.
  raw_.clear();
  auto show_at = [this](int column) {
    screen_->SetCursor({4, column});
    screen_->SetShape(CursorShape::kUnderline);
  };
  show_at(10);
  screen_->SetShape(CursorShape::kHidden);
  write(4, 10, "ab");
  show_at(12);
  Pump();
  EXPECT_EQ(raw_, "ab");
  // Backspace: back along the row by a carriage return and the row again.
  raw_.clear();
  screen_->SetShape(CursorShape::kHidden);
  write(4, 11, " ");
  show_at(11);
  Pump();
  // The first pass prints the row with a blank over the b, which leaves the print head at column
  // 12. The second prints just the ten characters before the cursor, which leaves it at column 11.
  EXPECT_EQ(raw_, "\rDate : ? a \rDate : ? a");
  EXPECT_EQ(EmulatorRow(4), "Date : ? a");
  EXPECT_EQ(EmulatorCursor(), (CursorPosition{4, 11}));

  // A line end on the last row of the text window scrolls it: the paper
  // goes on by one line.
  raw_.clear();
  screen_->SetShape(CursorShape::kHidden);
  screen_->SetCursor({5, 1});
  write(5, 1, "Processing");
  screen_->ScrollUp(1, 5, 1, 0x07);
  screen_->SetCursor({5, 1});
  write(5, 1, "Done.");
  write(1, 1, "above");  // where a teletype cannot go back to
  screen_->Beep();
  screen_->SetCursor({6, 1});
  screen_->SetShape(CursorShape::kUnderline);  // the end of the run shows it
  terminal_->Restore();
  Pump();
  // The first line end is the step from row 4 to row 5, the second is the scroll, and the last is
  // the shown cursor's move to row 6. "above" is missing because the paper does not go back up.
  EXPECT_EQ(raw_, "\r\nProcessing\r\nDone.\a\r\n");
  EXPECT_EQ(screen_->CharacterAt(1, 1), 'a') << "the buffer has it all the same";
}

TEST_F(EmulatedScreen, TeletypeAfterAChildKeepsItsOwnCursor) {
  ScreenStyle style;
  style.teletype = true;
  Open(40, 6, style);
  screen_->SetCursor({3, 5});
  terminal_->Suspend();
  terminal_->Resume();
  // No report is put into the input here: the screen has to answer without asking the terminal and
  // keep the cursor it had.
  EXPECT_FALSE(screen_->TakeOverTerminalCursor());
  EXPECT_EQ(screen_->Cursor(), (CursorPosition{3, 5}));
  Pump();
  EXPECT_EQ(raw_.find('\x1b'), std::string::npos) << "no query, no sequence";
}

// After a continue the screen's modes come back; the text only when
// someone else wrote meanwhile (the cursor is not where it was left).
TEST_F(EmulatedScreen, AfterAContinueOnlyTheModesComeBackWhenNothingChanged) {
  Open(20, 5);
  for (int row = 1; row <= 5; ++row) WriteText(row, 1, "row " + std::to_string(row), 0x1E);
  screen_->SetCursor({3, 9});
  screen_->SetShape(CursorShape::kUnderline);
  screen_->SetShape(CursorShape::kHidden);
  Pump();
  // The stop: the terminal is handed back (cursor shown, colours reset).
  const std::string leave = "\x1b" "7" "\x1b[r" "\x1b" "8" "\x1b[0m\x1b[?25h";
  // Fed straight to the emulator, so neither the screen nor raw_ learns of it, just as when
  // another program writes to the terminal.
  vterm_input_write(vterm_, leave.data(), leave.size());
  EXPECT_TRUE(cursor_visible_);
  raw_.clear();
  ASSERT_EQ(write(master_, "\x1b[3;9R", 6), 6);  // the terminal's answer: where it was left
  screen_->AfterContinue();
  Pump();
  EXPECT_NE(raw_.find("\x1b[6n"), std::string::npos);
  EXPECT_NE(raw_.find("\x1b[1;4r"), std::string::npos) << "the text window again";
  EXPECT_EQ(raw_.find("row"), std::string::npos) << "no text redrawn: " << raw_;
  EXPECT_FALSE(cursor_visible_) << "hidden again";
  EXPECT_EQ(EmulatorCursor(), (CursorPosition{3, 9}));
  // The colours were reset behind the screen's back, so this write must send its own colour even
  // if the screen had one in force before.
  WriteText(2, 1, "new", 0x0B);
  ExpectEmulatorShowsTheBuffer();
  screen_->ScrollUp(1, 4, 1, 0x07);
  EXPECT_EQ(EmulatorRow(5), "row 5") << "the bottom row stays out of the window";
}

TEST_F(EmulatedScreen, AfterAContinueTheTextComesBackWhenSomeoneWroteMeanwhile) {
  Open(20, 5);
  for (int row = 1; row <= 5; ++row) WriteText(row, 1, "row " + std::to_string(row), 0x1E);
  screen_->SetCursor({3, 9});
  screen_->SetShape(CursorShape::kUnderline);
  Pump();
  // From (3, 9) the line ends lead to row 4, then to row 5, and the last one scrolls the screen.
  // The cursor ends at (5, 1), as the report below says, and not where the screen left it, so the
  // text has to be drawn again.
  const std::string shell = "\x1b" "7" "\x1b[r" "\x1b" "8" "\x1b[0m\r\n[1]+ Stopped\r\n$ fg\r\n";
  vterm_input_write(vterm_, shell.data(), shell.size());
  ASSERT_EQ(write(master_, "\x1b[5;1R", 6), 6);
  screen_->AfterContinue();
  ExpectEmulatorShowsTheBuffer();
  EXPECT_EQ(EmulatorCursor(), (CursorPosition{3, 9}));
  EXPECT_TRUE(cursor_visible_);
  EXPECT_EQ(cursor_shape_, VTERM_PROP_CURSORSHAPE_UNDERLINE);
}

TEST(PosixScreenWithoutTerminal, ABufferNobodySees) {
  PosixTerminal absent(-1);
  PosixScreen screen(absent, ScreenStyle{});
  // With no terminal to ask, the screen is mode 3 with 80 columns and 25 rows.
  EXPECT_EQ(screen.Mode(), (ScreenMode{3, 80, 25}));
  const std::uint8_t text[] = {'h', 'i'};
  screen.WriteCells(25, 79, text, 2, 0x1E);
  EXPECT_EQ(screen.CharacterAt(25, 80), 'i');
  EXPECT_EQ(screen.AttributeAt(25, 79), 0x1E);
  screen.ScrollUp(1, 25, 1, 0x07);
  EXPECT_EQ(screen.CharacterAt(24, 80), 'i');
  // A position outside the screen is brought back to the nearest cell, here the last one.
  screen.SetCursor({30, 90});
  EXPECT_EQ(screen.Cursor(), (CursorPosition{25, 80}));
  EXPECT_FALSE(screen.TakeOverTerminalCursor());
  screen.Beep();
  // Rows and columns begin at 1, so (0, 0) is no cell; reading it gives the plain attribute 7.
  EXPECT_EQ(screen.AttributeAt(0, 0), 7);
}

// The terminal's descriptor keeps the bounds of each write: a socket of
// packets stands in for it, so that the writes of each call can be counted.
class WritesOfEachCall : public ::testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    reader_ = ends[0];
    terminal_ = std::make_unique<PosixTerminal>(ends[1]);
    screen_ = std::make_unique<PosixScreen>(*terminal_, ScreenStyle{});
    screen_->SetMode(screen_->Mode());
    // Takes the opening clear out of the socket, so that each test counts from nothing.
    Writes();
  }
  // The reading end is closed last: a write from the destructors into a socket whose peer is gone
  // would raise SIGPIPE.
  void TearDown() override {
    screen_.reset();
    terminal_.reset();
    close(reader_);
  }
  // The writes that arrived since the last look, one string each.
  std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    char buffer[65536];
    ssize_t got = 0;
    // Each recv takes one packet, so one string is one write; with nothing left, MSG_DONTWAIT
    // makes it fail and the loop ends.
    while ((got = recv(reader_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      writes.emplace_back(buffer, static_cast<std::size_t>(got));
    return writes;
  }
  void Write(int row, int column, const std::string& text) {
    screen_->WriteCells(row, column, reinterpret_cast<const std::uint8_t*>(text.data()),
                        text.size(), 0x1E);
  }

  int reader_ = -1;
  std::unique_ptr<PosixTerminal> terminal_;
  std::unique_ptr<PosixScreen> screen_;
};

TEST_F(WritesOfEachCall, OneWriteForEachCallThatDraws) {
  Write(1, 1, "a whole line of text");
  EXPECT_EQ(Writes().size(), 1u);
  screen_->ScrollUp(1, 24, 1, 0x07);
  EXPECT_EQ(Writes().size(), 1u);
  screen_->SetShape(CursorShape::kHidden);
  EXPECT_EQ(Writes().size(), 1u);
  // The hidden cursor's move shows nothing: it goes with the next drawing.
  screen_->SetCursor({5, 7});
  EXPECT_TRUE(Writes().empty());
  Write(2, 1, "next");
  const std::vector<std::string> writes = Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_NE(writes[0].find("\x1b[2;1H"), std::string::npos) << writes[0];
  EXPECT_NE(writes[0].find("next"), std::string::npos) << writes[0];
  screen_->SetShape(CursorShape::kUnderline);
  screen_->SetCursor({6, 1});
  // The shape and the move go out as one write each, where the hidden cursor's move above added
  // none of its own.
  EXPECT_EQ(Writes().size(), 2u) << "a shown cursor moves at once";
}

// Nothing gathered waits while the run does: a key read, a discard of
// typed-ahead keys, a child program and the end each let it out first.
TEST_F(WritesOfEachCall, GatheredOutputGoesOutBeforeEveryWait) {
  // Only while the cursor is hidden are its moves held back, and that gives the loop below
  // something gathered to wait for.
  screen_->SetShape(CursorShape::kHidden);
  Writes();
  struct Case {
    const char* wait;
    void (*run)(PosixTerminal&);
  };
  const Case cases[] = {
      {"a key read", [](PosixTerminal& terminal) {
         std::uint8_t byte = 0;
         terminal.Read(&byte, 1, 0);
       }},
      {"a discard", [](PosixTerminal& terminal) { terminal.DiscardInput(); }},
      {"a child program", [](PosixTerminal& terminal) { terminal.Suspend(); }},
      {"the end", [](PosixTerminal& terminal) { terminal.Restore(); }},
  };
  int row = 1;
  for (const Case& c : cases) {
    // The row changes each time, from 2 to 5, so there is always a new move to send.
    screen_->SetCursor({++row, 3});
    ASSERT_TRUE(Writes().empty()) << c.wait;
    c.run(*terminal_);
    const std::vector<std::string> writes = Writes();
    ASSERT_FALSE(writes.empty()) << c.wait;
    // The held move has to be a write of its own and come first, "\x1b[2;3H" for the key read;
    // what the call itself sends may only follow it.
    EXPECT_EQ(writes[0], "\x1b[" + std::to_string(row) + ";3H") << c.wait;
  }
}

}  // namespace
}  // namespace lopshear::posix
