#include "driver/redirected_input.h"

namespace lopshear::driver {

namespace {
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
// A NUL byte is the character Ctrl-2 types (character 0 with its scan code),
// not Ctrl-Break (character 0 with scan code 0).
constexpr std::uint8_t kCtrl2Scan = 0x03;
}  // namespace

bool RedirectedInput::Next(platform::Key& key) {
  if (!have_ahead_ && !Fetch()) return false;
  have_ahead_ = false;
  key = platform::Key{ahead_, ahead_ == 0 ? kCtrl2Scan : std::uint8_t{0}};
  return true;
}

// Only a byte that standard input already holds counts: waiting here for
// the next one would keep what came before it from being drawn.
bool RedirectedInput::Waiting() { return have_ahead_ || (streams_.InputWaiting() && Fetch()); }

bool RedirectedInput::Fetch() {
  std::uint8_t byte = 0;
  if (!streams_.ReadByte(byte)) return false;
  const bool bare_line_feed = byte == kLineFeed && !after_carriage_return_;
  after_carriage_return_ = byte == kCarriageReturn;
  ahead_ = bare_line_feed ? kCarriageReturn : byte;
  have_ahead_ = true;
  return true;
}

}  // namespace lopshear::driver
