#include "driver/line_editor.h"

#include <algorithm>

namespace lopshear::driver {

namespace {

bool IsWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

constexpr std::size_t kTabStop = 8;

}  // namespace

LineEditor::LineEditor(Console& console, fatal::Termination& termination, KeySource& keys,
                       bool on_screen)
    : console_(console), termination_(termination), keys_(keys), on_screen_(on_screen) {}

std::string LineEditor::ReadAnswer() {
  Begin();
  for (;;) {
    if (pending_.empty()) ShowCursor();
    platform::Key key;
    const bool got_key = keys_.Next(key);
    if (cursor_shown_) {
      console_.HideCursor();
      cursor_shown_ = false;
    }
    if (!got_key) {
      EnterGroup();
      MoveBehindAnswer();
      termination_.FatalError(fatal::error::kInputPastEnd);
    }
    const EditorAction action = ActionOf(key);
    if (action == EditorAction::kEnterCharacter) {
      AddToGroup(static_cast<char>(key.character));
      continue;
    }
    EnterGroup();
    if (EndsInsertMode(action)) insert_ = false;
    if (Act(action)) break;
  }
  MoveBehindAnswer();
  return answer_;
}

// A new answer starts on the next row when the output stands behind the
// end of a full row.
void LineEditor::Begin() {
  answer_.clear();
  position_ = 0;
  insert_ = false;
  pending_.clear();
  if (!on_screen_) return;
  if (console_.Position().column > console_.Width()) console_.ScreenLineEnd();
  start_row_ = console_.Position().row;
  start_column_ = console_.Position().column;
}

bool LineEditor::Act(EditorAction action) {
  switch (action) {
    case EditorAction::kAccept:
      return true;
    case EditorAction::kLeft:
      if (position_ > 0) MoveTo(position_ - 1);
      break;
    case EditorAction::kRight:
      if (position_ < answer_.size()) {
        MoveTo(position_ + 1);
      } else {
        Enter(" ");
      }
      break;
    case EditorAction::kHome:
      MoveTo(0);
      break;
    case EditorAction::kEnd:
      MoveTo(answer_.size());
      break;
    case EditorAction::kWordLeft:
      MoveTo(WordLeft());
      break;
    case EditorAction::kWordRight:
      MoveTo(WordRight());
      break;
    case EditorAction::kDeleteToEnd:
      EraseRange(position_, answer_.size() - position_);
      break;
    case EditorAction::kErase:
      EraseRange(0, answer_.size());
      MoveTo(0);
      break;
    case EditorAction::kBreak:
      Break();
    case EditorAction::kBackspace:
      if (position_ > 0) {
        MoveTo(position_ - 1);
        EraseRange(position_, 1);
      } else {
        EraseRange(0, std::min<std::size_t>(1, answer_.size()));
      }
      break;
    case EditorAction::kDelete:
      EraseRange(position_, std::min<std::size_t>(1, answer_.size() - position_));
      break;
    case EditorAction::kTab:
      Enter(std::string(kTabStop - position_ % kTabStop, ' '));
      break;
    case EditorAction::kToggleInsert:
      insert_ = !insert_;
      break;
    case EditorAction::kBell:
      console_.Bell();
      break;
    case EditorAction::kNothing:
    case EditorAction::kNothingKept:
    case EditorAction::kIgnore:
    case EditorAction::kEnterCharacter:
      break;
  }
  return false;
}

// Characters typed while further keys wait are collected and entered as one
// group, so that a burst is drawn once.
void LineEditor::AddToGroup(char character) {
  if (pending_.size() == kMaxGroup) EnterGroup();
  pending_.push_back(character);
  if (!keys_.Waiting()) EnterGroup();
}

void LineEditor::EnterGroup() {
  if (pending_.empty()) return;
  const std::string group = std::move(pending_);
  pending_.clear();
  Enter(group, true);
}

// Enters characters at the edit position. When the answer would grow past
// its limit the Bell sounds once; a group of typed characters then enters
// the ones that still fit (as typing them one by one would), anything else
// is refused as a whole and the answer stays as it was.
void LineEditor::Enter(std::string_view characters, bool enter_what_fits) {
  const std::size_t old_length = answer_.size();
  const std::size_t new_length =
      insert_ ? old_length + characters.size()
              : std::max(old_length, position_ + characters.size());
  if (new_length > kMaxAnswer) {
    console_.Bell();
    if (!enter_what_fits) return;
    const std::size_t room = insert_ ? kMaxAnswer - old_length : kMaxAnswer - position_;
    characters = characters.substr(0, room);
    if (characters.empty()) return;
  }
  if (insert_) {
    answer_.insert(position_, characters);
  } else {
    answer_.replace(position_, std::min(characters.size(), old_length - position_), characters);
  }
  Draw(position_, old_length);
  MoveTo(position_ + characters.size());
}

void LineEditor::EraseRange(std::size_t from, std::size_t count) {
  if (count == 0) return;
  const std::size_t old_length = answer_.size();
  answer_.erase(from, count);
  Draw(from, old_length);
}

// Back to the start of the word that ends before the edit position, or of
// the word the edit position is in.
std::size_t LineEditor::WordLeft() const {
  std::size_t p = position_;
  while (p > 0 && !IsWordCharacter(answer_[p - 1])) --p;
  while (p > 0 && IsWordCharacter(answer_[p - 1])) --p;
  return p;
}

// Forward to the start of the next word, or to the end of the answer.
std::size_t LineEditor::WordRight() const {
  std::size_t p = position_;
  while (p < answer_.size() && IsWordCharacter(answer_[p])) ++p;
  while (p < answer_.size() && !IsWordCharacter(answer_[p])) ++p;
  return p;
}

// The screen cell of an index of the answer. A cell below the text window
// scrolls the window, and the answer with it, up.
platform::CursorPosition LineEditor::CellOf(std::size_t index) {
  const int width = console_.Width();
  const int linear = start_column_ - 1 + static_cast<int>(index);
  int row = start_row_ + linear / width;
  while (row > console_.Height() - 1) {
    console_.ScrollWindow();
    --start_row_;
    --row;
  }
  return {row, linear % width + 1};
}

// Draws the answer from an index to its end, and blanks what is left of a
// longer answer drawn before, row piece by row piece.
void LineEditor::Draw(std::size_t from, std::size_t old_length) {
  if (!on_screen_) return;
  const std::size_t end = std::max(answer_.size(), old_length);
  std::string piece;
  for (std::size_t index = from; index < end;) {
    const platform::CursorPosition cell = CellOf(index);
    const std::size_t room = static_cast<std::size_t>(console_.Width() - cell.column + 1);
    const std::size_t count = std::min(room, end - index);
    piece.clear();
    for (std::size_t i = index; i < index + count; ++i)
      piece.push_back(i < answer_.size() ? answer_[i] : ' ');
    console_.WriteCells(cell.row, cell.column, piece);
    index += count;
  }
}

void LineEditor::ShowCursor() {
  if (!on_screen_) return;
  const platform::CursorShape shape =
      insert_ ? platform::CursorShape::kHalfBlock : platform::CursorShape::kUnderline;
  console_.ShowCursorAt(CellOf(position_), shape);
  cursor_shown_ = true;
}

// The output position goes behind the last character of the answer; behind
// a character in the last column it is a pending wrap, as ordinary output
// leaves it.
void LineEditor::MoveBehindAnswer() {
  if (!on_screen_) return;
  const int width = console_.Width();
  const int linear = start_column_ - 1 + static_cast<int>(answer_.size());
  if (!answer_.empty() && linear % width == 0) {
    console_.SetPosition({start_row_ + linear / width - 1, width + 1});
    return;
  }
  console_.SetPosition(CellOf(answer_.size()));
}

// "*Break*" is written by the system where the cursor stands; behind a full
// row it would land on the answer's last character, so it goes to the next
// row instead.
void LineEditor::Break() {
  MoveBehindAnswer();
  if (on_screen_ && console_.Position().column > console_.Width()) console_.ScreenLineEnd();
  termination_.BreakRun();
}

}  // namespace lopshear::driver
