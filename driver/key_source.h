// Where the line editor's keys come from: the keyboard, or the bytes of
// redirected standard input taken as typed characters.
#pragma once

#include "platform/machine.h"

namespace lopshear::driver {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key; false when the input has ended (the keyboard never ends).
  virtual bool Next(platform::Key& key) = 0;
  // Whether a further key is already there, without waiting for one.
  virtual bool Waiting() = 0;
};

class KeyboardKeys : public KeySource {
 public:
  explicit KeyboardKeys(platform::Keyboard& keyboard) : keyboard_(keyboard) {}
  bool Next(platform::Key& key) override {
    key = keyboard_.ReadKey();
    return true;
  }
  bool Waiting() override { return keyboard_.KeyWaiting(); }

 private:
  platform::Keyboard& keyboard_;
};

}  // namespace lopshear::driver
