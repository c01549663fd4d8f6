// The PC keyboard on the terminal: its bytes decoded into keys. Bytes are
// read only as far as the next key needs, so keys typed ahead stay in the
// terminal until they are read (or discarded). With no terminal, or once it
// has hung up, no key is waiting and every read gives Ctrl-Break.
#pragma once

#include "platform/key_decoder.h"
#include "platform/machine.h"

namespace lopshear::posix {

class PosixTerminal;

class PosixKeyboard : public platform::Keyboard {
 public:
  // UTF-8 input by the locale.
  explicit PosixKeyboard(PosixTerminal& terminal);
  PosixKeyboard(PosixTerminal& terminal, bool utf8_input);

  bool KeyWaiting() override;
  platform::Key ReadKey() override;
  void DiscardTypedAhead() override;

  // How long a lone ESC waits for the rest of a sequence.
  static constexpr int kEscapeWaitMs = 50;

 private:
  enum class Input { kByte, kQuiet, kEnd };
  Input FeedOne(int timeout_ms);
  // Reads on while bytes of a started sequence keep coming.
  void CompletePartialKey();

  PosixTerminal& terminal_;
  platform::KeyDecoder decoder_;
  bool ended_ = false;
};

}  // namespace lopshear::posix
