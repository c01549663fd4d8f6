// What each key does in the line editor of the date prompt.
#pragma once

#include "platform/dos.h"

namespace lopshear::driver {

enum class EditorAction {
  kEnterCharacter,  // the key's character goes into the answer
  kAccept,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kWordLeft,
  kWordRight,
  kDeleteToEnd,
  kErase,
  kNothing,       // Ctrl-J: nothing, insert mode off
  kBreak,
  kBackspace,
  kDelete,
  kTab,
  kToggleInsert,
  kNothingKept,   // Ctrl-T: nothing, insert mode kept
  kBell,
  kIgnore,
};

EditorAction ActionOf(platform::Key key);

// Whether the action switches insert mode off before it acts.
bool EndsInsertMode(EditorAction action);

}  // namespace lopshear::driver
