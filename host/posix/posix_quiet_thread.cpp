#include "host/posix/posix_quiet_thread.h"

#include <signal.h>

#include <utility>

namespace lopshear::posix {

std::thread StartQuietThread(std::function<void()> work) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  // The new thread inherits the mask; the caller's is put back either way.
  struct PutBack {
    sigset_t mask;
    ~PutBack() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } put_back{before};
  return std::thread(std::move(work));
}

}  // namespace lopshear::posix
