// An answer to the prompt given beforehand (on the command line), taken as
// the line editor's keys as if it had been piped in: its characters, then a
// carriage return, then the end of the input.
#pragma once

#include <string>

#include "driver/key_source.h"

namespace lopshear::driver {

class GivenAnswer : public KeySource {
 public:
  explicit GivenAnswer(std::string answer) : keys_(std::move(answer) + '\r') {}

  bool Next(platform::Key& key) override {
    if (position_ == keys_.size()) return false;
    key = platform::Key{static_cast<std::uint8_t>(keys_[position_++]), 0};
    return true;
  }
  bool Waiting() override { return position_ < keys_.size(); }

 private:
  std::string keys_;
  std::size_t position_ = 0;
};

}  // namespace lopshear::driver
