// Turns the bytes a terminal sends for its keys into PC keys (character and
// scan code, as the keyboard BIOS delivers them). Understands the sequences
// of xterm and VTE in normal and application mode, the Linux console, urxvt,
// tmux and screen, with xterm's modifier parameter, Alt as an ESC prefix
// of a letter or of a key that sends a sequence, and (on a UTF-8 terminal)
// characters in UTF-8 turned into the PC's character set. ESC and any other
// byte (a digit, a blank, punctuation, a control byte) are the Esc key and
// then that byte's key, whether they arrive together or apart: so an
// answer typed right behind Esc is typed after the answer is cleared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/dos.h"

namespace lopshear::platform {

class KeyDecoder {
 public:
  explicit KeyDecoder(bool utf8_input = false) : utf8_input_(utf8_input) {}

  // Bytes as they arrive; a sequence may be split over several calls.
  void Feed(std::uint8_t byte);
  void Feed(const std::uint8_t* bytes, std::size_t count);
  // No further byte came within the wait: partial input is decided as it
  // stands (a lone ESC is the Esc key, ESC and '[' is Alt-[).
  void InputQuiet();

  bool HasKey() const { return !keys_.empty(); }
  Key TakeKey();
  // Bytes are held that may begin a longer sequence.
  bool HasPartialInput() const { return !pending_.empty(); }
  // Forgets held bytes and undelivered keys.
  void Reset();

 private:
  void Decode(bool quiet);

  bool utf8_input_;
  std::vector<std::uint8_t> pending_;
  std::deque<Key> keys_;
};

}  // namespace lopshear::platform
