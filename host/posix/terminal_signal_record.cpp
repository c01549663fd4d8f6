#include "host/posix/terminal_signal_record.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "host/posix/posix_signal_chain.h"

namespace lopshear::posix {
namespace {

constexpr std::size_t kLeaveCapacity = 128;
constexpr std::size_t kReturnCapacity = 64;
struct TerminalRecord {
  volatile std::sig_atomic_t held = 0;       // a run holds the terminal (until Restore)
  volatile std::sig_atomic_t in_force = 0;   // the run's modes are on the terminal now
  volatile std::sig_atomic_t suspended = 0;  // a child program has the terminal
  volatile std::sig_atomic_t continued = 0;  // continued: the screen puts its state back
  int fd = -1;
  termios saved{};  // as found
  termios raw{};    // for the run
  termios child{};  // while a child program runs
  char leave[kLeaveCapacity] = {};
  volatile std::sig_atomic_t leave_length = 0;
  char back[kReturnCapacity] = {};
  volatile std::sig_atomic_t back_length = 0;
  // Where the cursor goes before the leave sequence: row * 65536 + column
  // of a move not yet written, 0 for none. One store, so never half set.
  volatile std::sig_atomic_t hand_back_cursor = 0;
};
TerminalRecord g_record;

// The signals whose default action ends the process: every one the kernel
// knows except SIGKILL (it cannot be caught), SIGXFSZ (ignored for the whole
// run, so that a file-size limit is a full disk) and the ones that by
// default are ignored, stop or continue.
bool EndsTheProcess(int signal_number) {
  static constexpr int kEnding[] = {
      SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
      SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM,
      SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
      SIGSTKFLT,
#endif
#ifdef SIGPWR
      SIGPWR,
#endif
#ifdef SIGEMT
      SIGEMT,
#endif
  };
  for (const int ending : kEnding) {
    if (ending == signal_number) return true;
  }
  return signal_number >= SIGRTMIN && signal_number <= SIGRTMAX;
}

// Signals that stop the process by default and come through the terminal's
// job control.
bool StopsTheProcess(int signal_number) {
  return signal_number == SIGTSTP || signal_number == SIGTTIN || signal_number == SIGTTOU;
}

constexpr int kSignalLimit = NSIG;
struct sigaction g_previous[kSignalLimit];
bool g_installed[kSignalLimit] = {};
int g_raw_terminals = 0;
bool g_atexit_registered = false;

}  // namespace

void WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      pollfd out{fd, POLLOUT, 0};
      if (poll(&out, 1, 1000) <= 0) return;
    } else {
      return;
    }
  }
}

void SetModes(int fd, const termios& modes) {
  while (tcsetattr(fd, TCSANOW, &modes) != 0 && errno == EINTR) {
  }
}

termios RawModes(const termios& found) {
  termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// While a child program runs: its output is processed as the terminal's
// own (line feeds become line ends), input stays raw and unechoed, so that
// keys typed meanwhile wait as they were typed (Enter a carriage return,
// Ctrl-C a key, nothing shown).
termios ChildModes(const termios& found) {
  termios child = RawModes(found);
  child.c_oflag = found.c_oflag;
  return child;
}

SignalsHeld::SignalsHeld(Holding holding) {
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number = 1; signal_number < kSignalLimit; ++signal_number) {
    if (EndsTheProcess(signal_number) || signal_number == SIGCONT || signal_number == SIGTSTP)
      sigaddset(&held, signal_number);
  }
  if (holding == Holding::kLeaving) {
    sigaddset(&held, SIGTTOU);
    sigaddset(&held, SIGTTIN);
  }
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

namespace {

// Async-signal-safe from here to the handlers: write, tcsetattr, tcgetpgrp,
// sigaction, sigprocmask and raise only.

// The terminal as it was found, when the run's modes are on it.
// ESC [ row ; column H, formatted without the library.
std::size_t FormatCursorMove(int packed, char* text) {
  std::size_t length = 0;
  text[length++] = '\x1b';
  text[length++] = '[';
  const int numbers[2] = {packed / 65536, packed % 65536};
  for (int which = 0; which < 2; ++which) {
    char digits[8];
    std::size_t count = 0;
    int number = numbers[which];
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0 && count < sizeof digits);
    while (count > 0) text[length++] = digits[--count];
    text[length++] = which == 0 ? ';' : 'H';
  }
  return length;
}

void PutBack() {
  if (!g_record.in_force) return;
  g_record.in_force = 0;
  if (!g_record.suspended) {  // else the child got the leave sequence already
    const int cursor = g_record.hand_back_cursor;
    char move[24];
    if (cursor != 0) WriteAll(g_record.fd, move, FormatCursorMove(cursor, move));
    WriteAll(g_record.fd, g_record.leave, static_cast<std::size_t>(g_record.leave_length));
  }
  SetModes(g_record.fd, g_record.saved);
}

// The run's modes again after a continue, unless the run was continued in
// the background (the shell has the terminal then; reading it will stop the
// run again, and the foreground takes it).
void TakeAgain() {
  if (!g_record.held) return;
  const pid_t foreground = tcgetpgrp(g_record.fd);
  if (foreground != -1 && foreground != getpgrp()) return;
  const bool was_left = !g_record.in_force;
  SetModes(g_record.fd, g_record.suspended ? g_record.child : g_record.raw);
  g_record.in_force = 1;
  if (g_record.suspended) return;  // the child has the screen; Resume puts it back
  if (was_left) WriteAll(g_record.fd, g_record.back, static_cast<std::size_t>(g_record.back_length));
  g_record.continued = 1;
}

void OnEndingSignal(int signal_number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  // Ctrl-C and Ctrl-\ at a child program reach its parent too: they are the
  // child's, as they would be under system().
  if (g_record.suspended && (signal_number == SIGINT || signal_number == SIGQUIT)) {
    errno = saved_errno;
    return;
  }
  PutBack();
  PassSignalOn(g_previous[signal_number], signal_number, info, context);
  errno = saved_errno;
}

// A stop: the terminal as it was found, then the stop itself (the default
// action, taken here); on continuing, the run's modes again.
void OnStopSignal(int signal_number) {
  const int saved_errno = errno;
  PutBack();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  struct sigaction ours {};
  sigaction(signal_number, &default_action, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &only, &before);
  raise(signal_number);  // stops here (not in an orphaned process group)
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(signal_number, &ours, nullptr);
  TakeAgain();
  errno = saved_errno;
}

void OnContinue(int signal_number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  TakeAgain();
  const struct sigaction& previous = g_previous[signal_number];
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal_number, info, context);
  } else if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
             previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal_number);
  }
  errno = saved_errno;
}

void LeaveAtExit() {
  SignalsHeld held(Holding::kLeaving);
  PutBack();
}

bool Ignored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

void Install() {
  if (!g_atexit_registered) {
    std::atexit(LeaveAtExit);
    g_atexit_registered = true;
  }
  if (g_raw_terminals++ > 0) return;
  sigset_t all_of_them;
  sigemptyset(&all_of_them);
  for (int signal_number = 1; signal_number < kSignalLimit; ++signal_number) {
    if (EndsTheProcess(signal_number) || StopsTheProcess(signal_number) || signal_number == SIGCONT)
      sigaddset(&all_of_them, signal_number);
  }
  for (int signal_number = 1; signal_number < kSignalLimit; ++signal_number) {
    const bool ends = EndsTheProcess(signal_number);
    const bool stops = StopsTheProcess(signal_number);
    if (!ends && !stops && signal_number != SIGCONT) continue;
    if (sigaction(signal_number, nullptr, &g_previous[signal_number]) != 0) continue;
    // A signal ignored by the parent (nohup, a shell without job control)
    // stays ignored.
    if (Ignored(g_previous[signal_number])) continue;
    struct sigaction action {};
    action.sa_mask = all_of_them;
    action.sa_flags = SA_RESTART;
    if (stops) {
      action.sa_handler = OnStopSignal;
    } else {
      action.sa_flags |= SA_SIGINFO | (ends ? SA_ONSTACK : 0);
      action.sa_sigaction = ends ? OnEndingSignal : OnContinue;
    }
    if (sigaction(signal_number, &action, nullptr) == 0) g_installed[signal_number] = true;
  }
}

void Remove() {
  if (--g_raw_terminals > 0) return;
  for (int signal_number = 1; signal_number < kSignalLimit; ++signal_number) {
    if (!g_installed[signal_number]) continue;
    sigaction(signal_number, &g_previous[signal_number], nullptr);
    g_installed[signal_number] = false;
  }
}

}  // namespace

namespace signal_record {

void InstallGuards() { Install(); }
void RemoveGuards() { Remove(); }

bool Holds(int fd) { return g_record.fd == fd; }

void SetHandBackCursor(int row, int column) {
  g_record.hand_back_cursor = static_cast<std::sig_atomic_t>(row * 65536 + column);
}

void ForgetHandBackCursor() { g_record.hand_back_cursor = 0; }

void TakeRaw(int fd, const termios& found) {
  SignalsHeld held(Holding::kTaking);
  g_record.fd = fd;
  g_record.saved = found;
  g_record.raw = RawModes(found);
  g_record.child = ChildModes(found);
  g_record.suspended = 0;
  g_record.held = 1;
  SetModes(fd, g_record.raw);
  g_record.in_force = 1;
}

void LetGo() {
  SignalsHeld held(Holding::kLeaving);
  PutBack();
  g_record.held = 0;
  g_record.suspended = 0;
  g_record.continued = 0;
}

void HandToChild() {
  SignalsHeld held(Holding::kLeaving);
  WriteAll(g_record.fd, g_record.leave, static_cast<std::size_t>(g_record.leave_length));
  g_record.suspended = 1;
  if (g_record.in_force) SetModes(g_record.fd, g_record.child);
}

void WriteLeaveSequence(int fd) {
  SignalsHeld held(Holding::kLeaving);
  WriteAll(fd, g_record.leave, static_cast<std::size_t>(g_record.leave_length));
}

bool TakeContinued() {
  if (!g_record.continued) return false;
  g_record.continued = 0;
  return true;
}

bool Continued() { return g_record.continued != 0; }

void ForgetContinued() { g_record.continued = 0; }

void ClearSequences() {
  SignalsHeld held(Holding::kLeaving);
  g_record.leave_length = 0;
  g_record.back_length = 0;
}

void SetLeaveSequence(std::string_view bytes) {
  SignalsHeld held(Holding::kLeaving);
  const std::size_t length = bytes.size() < kLeaveCapacity ? bytes.size() : kLeaveCapacity - 1;
  g_record.leave_length = 0;
  std::memcpy(g_record.leave, bytes.data(), length);
  g_record.leave_length = static_cast<std::sig_atomic_t>(length);
}

void SetReturnSequence(std::string_view bytes) {
  SignalsHeld held(Holding::kLeaving);
  const std::size_t length = bytes.size() < kReturnCapacity ? bytes.size() : kReturnCapacity - 1;
  g_record.back_length = 0;
  std::memcpy(g_record.back, bytes.data(), length);
  g_record.back_length = static_cast<std::sig_atomic_t>(length);
}

}  // namespace signal_record
}  // namespace lopshear::posix
