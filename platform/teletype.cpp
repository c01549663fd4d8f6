#include "platform/teletype.h"

namespace lopshear::platform {

void Teletype::Put(std::uint8_t byte) {
  const ScreenMode mode = screen_.Mode();
  CursorPosition cursor = screen_.Cursor();
  switch (byte) {
    case 7:
      screen_.Beep();
      return;
    case 8:
      if (cursor.column > 1) --cursor.column;
      screen_.SetCursor(cursor);
      return;
    case 13:
      cursor.column = 1;
      screen_.SetCursor(cursor);
      return;
    case 10:
      NextRow(cursor);
      return;
    default:
      break;
  }
  const std::uint8_t attribute = screen_.AttributeAt(cursor.row, cursor.column);
  screen_.WriteCells(cursor.row, cursor.column, &byte, 1, attribute);
  if (cursor.column < mode.width) {
    ++cursor.column;
    screen_.SetCursor(cursor);
    return;
  }
  cursor.column = 1;
  NextRow(cursor);
}

// Down one row keeping the column; on the last row the screen scrolls up,
// the new row blank in the attribute of the cell at the cursor.
void Teletype::NextRow(CursorPosition cursor) {
  const ScreenMode mode = screen_.Mode();
  if (cursor.row < mode.height) {
    ++cursor.row;
  } else {
    screen_.ScrollUp(1, mode.height, 1, screen_.AttributeAt(cursor.row, cursor.column));
  }
  screen_.SetCursor(cursor);
}

}  // namespace lopshear::platform
