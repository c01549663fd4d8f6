/*
 * Turns text into cells on the screen or into bytes on standard output, as termination_ decides at
 * each call. ConsoleStart has to come first: it reads the geometry and the state that Restore puts
 * back. On the screen row_ and column_ hold the output position and the hardware cursor is made to
 * follow them; line ends and scrolling keep to rows 1 to height_ - 1, leaving the bottom row out.
 * Redirected output has a column count of its own. BeforeChild and AfterChild lend the cursor to
 * another program and take the position back.
 */
#include "driver/console.h"

#include <algorithm>
#include <string>

namespace lopshear::driver {

namespace {

constexpr std::uint8_t kStartColour = 7;
constexpr std::uint8_t kBlink = 128;
// A text this long always starts on a fresh row.
constexpr std::size_t kAlwaysNewRow = 256;

namespace control {
constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kHome = 11;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kRight = 28;
constexpr std::uint8_t kLeft = 29;
constexpr std::uint8_t kUp = 30;
constexpr std::uint8_t kDown = 31;
}  // namespace control

bool IsControl(std::uint8_t c) {
  switch (c) {
    case control::kBell:
    case control::kTab:
    case control::kLineFeed:
    case control::kHome:
    case control::kFormFeed:
    case control::kCarriageReturn:
    case control::kRight:
    case control::kLeft:
    case control::kUp:
    case control::kDown:
      return true;
    default:
      return false;
  }
}

std::uint8_t Byte(char c) { return static_cast<std::uint8_t>(c); }

}  // namespace

Console::Console(platform::Machine& machine, fatal::Termination& termination)
    : machine_(machine), termination_(termination) {}

void Console::ConsoleStart() {
  platform::Screen& screen = machine_.screen();
  startup_mode_ = screen.Mode();
  width_ = startup_mode_.width;
  height_ = startup_mode_.height;
  startup_shape_ = screen.Shape();
  colour_ = kStartColour;
  const platform::CursorPosition cursor = screen.Cursor();
  // The cursor may stand in the bottom row, below the text window; the next line end scrolls and
  // brings the output back to row height_ - 1.
  row_ = std::clamp(cursor.row, 1, height_);
  column_ = std::clamp(cursor.column, 1, width_);
  output_column_ = 1;
  screen.SetShape(platform::CursorShape::kHidden);
  // The action holds a pointer to this console, so the console must still exist when the restoring
  // actions run.
  termination_.AddRestoringAction([this] { Restore(); });
}

bool Console::ScreenOutput() const { return termination_.StdoutIsConsole(); }

void Console::ClearScreen() {
  platform::Screen& screen = machine_.screen();
  screen.ScrollUp(1, height_ - 1, 0, colour_);
  // The scroll above covers the text window only, so the bottom row is blanked separately.
  WriteCells(height_, 1, std::string(static_cast<std::size_t>(width_), ' '));
  row_ = 1;
  column_ = 1;
  SyncHardwareCursor();
}

void Console::SetColour(int foreground) {
  if (foreground < 0 || foreground > 31) termination_.FatalError(fatal::error::kIllegalFunctionCall);
  constexpr int kBlackBackground = 0;
  // The low four bits pick the colour and 16 and above add blinking: 20 gives 4 + 128 = 132.
  colour_ = static_cast<std::uint8_t>((foreground & 0x0F) + 16 * kBlackBackground +
                                      (foreground >= 16 ? kBlink : 0));
}

void Console::PrintText(std::string_view text) {
  const int column = ScreenOutput() ? column_ : output_column_;
  // In 80 columns, column 71 leaves room for 10 characters; an 11th sends the whole text to a new
  // row. Redirected output can run past the width, and the lower bound of 0 keeps a negative room
  // from turning into a huge unsigned number.
  const std::size_t room = static_cast<std::size_t>(std::max(0, width_ - (column - 1)));
  if ((text.size() >= kAlwaysNewRow || text.size() > room) && column != 1) LineEnd();
  WriteText(text);
}

void Console::PrintLine(std::string_view text) {
  PrintText(text);
  LineEnd();
}

void Console::Bell() { machine_.streams().WriteByte(control::kBell); }

void Console::WriteText(std::string_view text) {
  if (ScreenOutput()) {
    WriteScreen(text);
  } else {
    WriteRedirected(text);
  }
}

void Console::LineEnd() {
  if (ScreenOutput()) {
    ScreenLineEnd();
  } else {
    // One carriage return is enough: WriteRedirected expands it to CR LF and sets the column count
    // back to 1.
    WriteRedirected("\r");
  }
}

// Runs of printable characters go into the cells in one piece per row;
// control characters act one by one.
void Console::WriteScreen(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && !IsControl(Byte(text[end]))) ++end;
    WritePrintableRun(text.substr(start, end - start));
    if (end < text.size()) WriteControl(Byte(text[end++]));
    start = end;
  }
  SyncHardwareCursor();
}

void Console::WritePrintableRun(std::string_view run) {
  while (!run.empty()) {
    // A full row leaves column_ at width_ + 1, and the wrap happens only when another character
    // arrives. So a text of exactly 80 characters followed by a line end leaves no empty row
    // behind it.
    if (column_ > width_) ScreenLineEnd();
    // From column 75 of 80, a run of 10 puts 6 characters in this row and 4 in the next.
    const std::size_t count = std::min(run.size(), static_cast<std::size_t>(width_ - column_ + 1));
    WriteCells(row_, column_, run.substr(0, count));
    column_ += static_cast<int>(count);
    run.remove_prefix(count);
  }
}

void Console::WriteControl(std::uint8_t character) {
  switch (character) {
    case control::kBell:
      Bell();
      break;
    case control::kTab:
      // Writes at least one blank, so a tab at a stop moves on to the next one: column 1 goes to
      // 9, and 9 to 17. The blanks overwrite what was in the cells.
      do {
        WritePrintableRun(" ");
      } while ((column_ - 1) % 8 != 0);
      break;
    case control::kLineFeed:
    // Each of the two ends a line by itself, so a CR LF pair inside a text gives two line ends, as
    // it does in WriteRedirected.
    case control::kCarriageReturn:
      ScreenLineEnd();
      break;
    case control::kHome:
      row_ = 1;
      column_ = 1;
      break;
    case control::kFormFeed:
      // Clears the text window but, unlike ClearScreen, leaves the bottom row alone.
      machine_.screen().ScrollUp(1, height_ - 1, 0, colour_);
      row_ = 1;
      column_ = 1;
      break;
    case control::kRight:
      // The four cursor moves never scroll: at the window's last row and column, right does
      // nothing, and left stops at row 1, column 1. A pending wrap counts as the end of the row.
      if (column_ < width_) {
        ++column_;
      } else if (row_ < height_ - 1) {
        ++row_;
        column_ = 1;
      }
      break;
    case control::kLeft:
      if (column_ > 1) {
        --column_;
      } else if (row_ > 1) {
        --row_;
        column_ = width_;
      }
      break;
    case control::kUp:
      if (row_ > 1) --row_;
      break;
    case control::kDown:
      if (row_ < height_ - 1) ++row_;
      break;
    default:
      break;
  }
}

// Plain bytes with CR LF line ends; 10 and 13 inside a text are line ends.
void Console::WriteRedirected(std::string_view text) {
  platform::StandardStreams& streams = machine_.streams();
  for (char c : text) {
    const std::uint8_t byte = Byte(c);
    if (byte == control::kCarriageReturn || byte == control::kLineFeed) {
      streams.WriteByte(control::kCarriageReturn);
      streams.WriteByte(control::kLineFeed);
      output_column_ = 1;
    } else {
      streams.WriteByte(byte);
      ++output_column_;
    }
  }
}

void Console::SetPosition(platform::CursorPosition position) {
  row_ = position.row;
  column_ = position.column;
  SyncHardwareCursor();
}

void Console::ScreenLineEnd() {
  if (row_ < height_ - 1) {
    ++row_;
  } else {
    ScrollWindow();
    // Also brings a position in the bottom row back into the window.
    row_ = height_ - 1;
  }
  column_ = 1;
  SyncHardwareCursor();
}

void Console::ScrollWindow() { machine_.screen().ScrollUp(1, height_ - 1, 1, colour_); }

void Console::WriteCells(int row, int column, std::string_view glyphs) {
  // A start outside the screen is ignored and text past the right edge is cut, not wrapped;
  // WritePrintableRun therefore splits its runs beforehand. The bottom row is allowed, as
  // ClearScreen needs it.
  if (row < 1 || row > height_ || column < 1 || column > width_) return;
  const std::size_t count = std::min(glyphs.size(), static_cast<std::size_t>(width_ - column + 1));
  machine_.screen().WriteCells(row, column, reinterpret_cast<const std::uint8_t*>(glyphs.data()),
                               count, colour_);
}

void Console::ShowCursorAt(platform::CursorPosition position, platform::CursorShape shape) {
  platform::Screen& screen = machine_.screen();
  screen.SetCursor({position.row, std::min(position.column, width_)});
  screen.SetShape(shape);
}

void Console::HideCursor() { machine_.screen().SetShape(platform::CursorShape::kHidden); }

// The hardware cursor follows the output position (a pending wrap shows in
// column W), so that what the system writes itself lands there.
void Console::SyncHardwareCursor() {
  machine_.screen().SetCursor({row_, std::min(column_, width_)});
}

void Console::BeforeChild() {
  SyncHardwareCursor();
  // A cursor that was hidden at start-up is shown as an underline, so that the other program does
  // not run without one.
  const platform::CursorShape normal = startup_shape_ == platform::CursorShape::kHidden
                                           ? platform::CursorShape::kUnderline
                                           : startup_shape_;
  machine_.screen().SetShape(normal);
}

void Console::AfterChild() {
  platform::Screen& screen = machine_.screen();
  const platform::CursorPosition cursor = screen.Cursor();
  row_ = std::clamp(cursor.row, 1, height_);
  column_ = std::clamp(cursor.column, 1, width_);
  // The other program may have ended in the bottom row. With 25 rows, a cursor in row 25 scrolls
  // the window once and output goes on in row 24, column 1.
  if (row_ > height_ - 1) ScreenLineEnd();
  screen.SetShape(platform::CursorShape::kHidden);
  SyncHardwareCursor();
}

// The screen keeps its text and colours; the cursor shows where the output
// stands (what the system wrote itself moved the hardware cursor, which is
// then where the output stands) in its start-up shape.
void Console::Restore() {
  platform::Screen& screen = machine_.screen();
  // Setting a mode can clear the screen, so it is done only when the mode has changed.
  if (!(screen.Mode() == startup_mode_)) screen.SetMode(startup_mode_);
  screen.SetShape(startup_shape_);
}

}  // namespace lopshear::driver
