/*
 * Turns terminal bytes into keys one byte at a time, stopping once the decoder has a key.
 * KeyWaiting and ReadKey share that decoder, so a key found by the first is kept for the second.
 * The end of input is remembered for good.
 */
#include "host/posix/posix_keyboard.h"

#include "host/posix/posix_terminal.h"
#include "platform/cp437.h"

namespace lopshear::posix {
namespace {
constexpr platform::Key kCtrlBreak{0, 0};
}

PosixKeyboard::PosixKeyboard(PosixTerminal& terminal)
    : PosixKeyboard(terminal, platform::cp437::LocaleIsUtf8()) {}

PosixKeyboard::PosixKeyboard(PosixTerminal& terminal, bool utf8_input)
    : terminal_(terminal), decoder_(utf8_input), ended_(!terminal.Present()) {}

bool PosixKeyboard::KeyWaiting() {
  if (decoder_.HasKey() || ended_) return decoder_.HasKey();
  while (!decoder_.HasKey() && !ended_ && terminal_.InputReady()) {
    if (FeedOne(0) != Input::kByte) break;
  }
  if (!decoder_.HasKey() && decoder_.HasPartialInput()) CompletePartialKey();
  return decoder_.HasKey();
}

platform::Key PosixKeyboard::ReadKey() {
  while (!decoder_.HasKey() && !ended_) {
    if (decoder_.HasPartialInput()) {
      CompletePartialKey();
    } else {
      FeedOne(-1);
    }
  }
  // Keys decoded before the input ended are handed out first.
  return decoder_.HasKey() ? decoder_.TakeKey() : kCtrlBreak;
}

void PosixKeyboard::DiscardTypedAhead() {
  terminal_.DiscardInput();
  // A half-read sequence must not join bytes typed later.
  decoder_.Reset();
}

PosixKeyboard::Input PosixKeyboard::FeedOne(int timeout_ms) {
  std::uint8_t byte = 0;
  const long got = terminal_.Read(&byte, 1, timeout_ms);
  if (got > 0) {
    decoder_.Feed(byte);
    return Input::kByte;
  }
  if (got == 0) return Input::kQuiet;
  ended_ = true;
  decoder_.InputQuiet();
  return Input::kEnd;
}

void PosixKeyboard::CompletePartialKey() {
  while (!decoder_.HasKey() && decoder_.HasPartialInput()) {
    // The wait starts anew for each byte, so a long sequence may take more than 50 ms in all.
    if (FeedOne(kEscapeWaitMs) != Input::kByte) {
      decoder_.InputQuiet();
      return;
    }
  }
}

}  // namespace lopshear::posix
