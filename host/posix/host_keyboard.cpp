/*
 * Feeds terminal bytes one at a time to a decoder, from which both the poll and the blocking read
 * learn of finished keys. Once a read reports the end, ended_ stops further reading, but keys
 * already decoded are still delivered first.
 */
#include "platform/host_keyboard.h"

#include "platform/cp437.h"
#include "platform/terminal.h"

namespace lopshear::platform {
namespace {
// ReadKey returns this once input has ended and no decoded key is left, so it does not wait
// forever.
constexpr Key kCtrlBreak{0, 0};
}

HostKeyboard::HostKeyboard(Terminal& terminal) : HostKeyboard(terminal, cp437::LocaleIsUtf8()) {}

HostKeyboard::HostKeyboard(Terminal& terminal, bool utf8_input)
    : terminal_(terminal), decoder_(utf8_input), ended_(!terminal.Present()) {}

bool HostKeyboard::KeyWaiting() {
  if (decoder_.HasKey() || ended_) return decoder_.HasKey();
  while (!decoder_.HasKey() && !ended_ && terminal_.InputReady()) {
    if (FeedOne(0) != Input::kByte) break;
  }
  // Even this poll may wait here, up to kEscapeWaitMs per further byte, to settle a half-received
  // key.
  if (!decoder_.HasKey() && decoder_.HasPartialInput()) CompletePartialKey();
  return decoder_.HasKey();
}

Key HostKeyboard::ReadKey() {
  while (!decoder_.HasKey() && !ended_) {
    if (decoder_.HasPartialInput()) {
      CompletePartialKey();
    } else {
      // With nothing half-received there is no deadline; a quiet result just loops.
      FeedOne(-1);
    }
  }
  return decoder_.HasKey() ? decoder_.TakeKey() : kCtrlBreak;
}

void HostKeyboard::DiscardTypedAhead() {
  terminal_.DiscardInput();
  decoder_.Reset();
}

HostKeyboard::Input HostKeyboard::FeedOne(int timeout_ms) {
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

void HostKeyboard::CompletePartialKey() {
  while (!decoder_.HasKey() && decoder_.HasPartialInput()) {
    if (FeedOne(kEscapeWaitMs) != Input::kByte) {
      decoder_.InputQuiet();
      return;
    }
  }
}

}  // namespace lopshear::platform
