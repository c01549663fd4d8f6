/*
 * Forwards a signal to the saved earlier action in the form it was installed with, or falls back
 * to the default action.
 */
#include "host/posix/posix_signal_chain.h"

namespace lopshear::posix {

void PassSignalOn(const struct sigaction& previous, int signal_number, siginfo_t* info,
                  void* context) {
  // SA_SIGINFO tells which handler member is valid; the two may share storage.
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal_number, info, context);
    return;
  }
  if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
      previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal_number);
    return;
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
}

}  // namespace lopshear::posix
