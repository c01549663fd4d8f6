#include "host/posix/posix_hidden_file_guard.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "host/posix/posix_signal_chain.h"

namespace lopshear::posix {

namespace {

// The signals whose end of the process removes the hidden files: those that
// end it by default and may come from outside, and the crash signals.
constexpr int kGuardedSignals[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
    SIGXCPU, SIGVTALRM, SIGPROF, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,
};

constexpr std::size_t kSlots = 32;
constexpr std::size_t kPathBytes = PATH_MAX;

// The table the handler reads: fixed buffers, nothing it would have to
// allocate. A slot is written while the signals are blocked, and marked
// used only once its path is complete. The owner is the process that made
// the file, so that a forked child that dies of a signal leaves its
// parent's files alone.
struct Slot {
  volatile sig_atomic_t used = 0;
  pid_t owner = 0;
  char path[kPathBytes] = {};
};

Slot g_slots[kSlots];
int g_recorded = 0;
struct sigaction g_previous[NSIG];
// Our handler is installed, or sits in the chain of a handler that was
// installed over it later (and that calls it).
bool g_in_chain[NSIG] = {};

// Async-signal-safe from here to the handler: unlink, getpid, sigaction and
// raise only. The slots stay recorded: a handler before ours may let the
// process go on, and the file's owner then releases its slot as usual.

void UnlinkRecorded() {
  const pid_t self = getpid();
  for (const Slot& slot : g_slots) {
    if (slot.used != 0 && slot.owner == self) unlink(slot.path);
  }
}

// Hands the signal on as the handler before ours would have taken it: the
// default action ends the process once this handler returns, as the signal
// stays blocked until then (a crash signal met again ends it at once).
void PassOn(int signal_number, siginfo_t* info, void* context) {
  PassSignalOn(g_previous[signal_number], signal_number, info, context);
}

void OnEndingSignal(int signal_number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  UnlinkRecorded();
  PassOn(signal_number, info, context);
  errno = saved_errno;
}

// Keeps the handler away while the table or the handlers change.
class GuardedSignalsHeld {
 public:
  GuardedSignalsHeld() {
    sigset_t held = GuardedSet();
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~GuardedSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  GuardedSignalsHeld(const GuardedSignalsHeld&) = delete;
  GuardedSignalsHeld& operator=(const GuardedSignalsHeld&) = delete;

  static sigset_t GuardedSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : kGuardedSignals) sigaddset(&set, signal_number);
    return set;
  }

 private:
  sigset_t previous_;
};

bool Ignored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

bool IsOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == OnEndingSignal;
}

// A signal that the parent ignored (nohup) stays ignored. One whose
// handler still calls ours is left as it is.
void InstallHandlers() {
  for (const int signal_number : kGuardedSignals) {
    if (g_in_chain[signal_number]) continue;
    struct sigaction found {};
    if (sigaction(signal_number, nullptr, &found) != 0 || Ignored(found)) continue;
    g_previous[signal_number] = found;
    struct sigaction ours {};
    ours.sa_mask = GuardedSignalsHeld::GuardedSet();
    ours.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    ours.sa_sigaction = OnEndingSignal;
    if (sigaction(signal_number, &ours, nullptr) == 0) g_in_chain[signal_number] = true;
  }
}

// Puts back the handlers that were there before ours, where ours is still
// the one installed. Where another handler was installed over ours later,
// it calls ours when the signal comes, so ours stays (and, with nothing
// recorded, only passes the signal on).
void RemoveHandlers() {
  for (const int signal_number : kGuardedSignals) {
    if (!g_in_chain[signal_number]) continue;
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0 || !IsOurs(current)) continue;
    if (sigaction(signal_number, &g_previous[signal_number], nullptr) == 0) {
      g_in_chain[signal_number] = false;
    }
  }
}

// Records a path in a free slot; the guarded signals are held.
void Record(const std::string& host_path) {
  if (host_path.size() >= kPathBytes) return;
  for (Slot& slot : g_slots) {
    if (slot.used != 0) continue;
    std::memcpy(slot.path, host_path.c_str(), host_path.size() + 1);
    slot.owner = getpid();
    slot.used = 1;
    if (g_recorded++ == 0) InstallHandlers();
    return;
  }
}

}  // namespace

int MakeGuardedHiddenFile(std::string& path_template, int flags, MakeFileCall make) {
  GuardedSignalsHeld held;
  const int fd = make(path_template.data(), flags | O_CLOEXEC);
  if (fd >= 0) Record(path_template);
  return fd;
}

void ReleaseHiddenFile(const std::string& host_path) {
  GuardedSignalsHeld held;
  const pid_t self = getpid();
  for (Slot& slot : g_slots) {
    if (slot.used == 0 || slot.owner != self || host_path != slot.path) continue;
    slot.used = 0;
    if (--g_recorded == 0) RemoveHandlers();
    return;
  }
}

int GuardedHiddenFiles() { return g_recorded; }

}  // namespace lopshear::posix
