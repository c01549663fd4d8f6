// Redirected standard input as the line editor's keys: every byte is the
// character with that code typed on the keyboard. A line feed that does not
// directly follow a carriage return is taken as a carriage return, so that
// text with bare line-feed line ends answers the prompt; a line feed right
// after a carriage return stays a line feed (the editor ignores it).
#pragma once

#include <cstdint>

#include "driver/key_source.h"

namespace lopshear::driver {

class RedirectedInput : public KeySource {
 public:
  explicit RedirectedInput(platform::StandardStreams& streams) : streams_(streams) {}

  bool Next(platform::Key& key) override;
  // Reads one byte ahead when standard input holds one already; true when
  // there is one. Never waits for input to arrive.
  bool Waiting() override;

 private:
  bool Fetch();

  platform::StandardStreams& streams_;
  bool have_ahead_ = false;
  std::uint8_t ahead_ = 0;
  bool after_carriage_return_ = false;
};

}  // namespace lopshear::driver
