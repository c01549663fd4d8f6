#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lopshear::platform {
namespace {

// What the signal handlers and exit() need to put the terminal back and to
// take it again. It is plain data, read by async-signal-safe code only.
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

// Async-signal-safe from here to the handlers: write, tcsetattr, tcgetpgrp,
// sigaction, sigprocmask and raise only.

// The terminal as it was found, when the run's modes are on it.
void PutBack() {
  if (!g_record.in_force) return;
  g_record.in_force = 0;
  if (!g_record.suspended)  // else the child got the leave sequence already
    WriteAll(g_record.fd, g_record.leave, static_cast<std::size_t>(g_record.leave_length));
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
  const struct sigaction& previous = g_previous[signal_number];
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal_number, info, context);  // someone else's handler decides
    errno = saved_errno;
    return;
  }
  if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
      previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal_number);
    errno = saved_errno;
    return;
  }
  // The default action: ends the process once this handler returns, as the
  // signal is blocked until then.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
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

// Keeps the handlers away while the record changes. Taking the terminal
// leaves SIGTTOU and SIGTTIN through, so that a run started in the
// background stops instead of taking the terminal from the shell; putting
// it back holds them too, so that a run sent to the background still
// restores its terminal.
enum class Holding { kTaking, kLeaving };
class SignalsHeld {
 public:
  explicit SignalsHeld(Holding holding = Holding::kTaking) {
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
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

void LeaveAtExit() {
  SignalsHeld held(Holding::kLeaving);
  PutBack();
}

bool Ignored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

void InstallGuards() {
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

void RemoveGuards() {
  if (--g_raw_terminals > 0) return;
  for (int signal_number = 1; signal_number < kSignalLimit; ++signal_number) {
    if (!g_installed[signal_number]) continue;
    sigaction(signal_number, &g_previous[signal_number], nullptr);
    g_installed[signal_number] = false;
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

int PollInput(int fd, int timeout_ms) {
  pollfd in{fd, POLLIN, 0};
  while (true) {
    const int ready = poll(&in, 1, timeout_ms);
    if (ready >= 0 || errno != EINTR) return ready;
  }
}

// Finds ESC [ row ; column R in the bytes; gives its start and length.
bool FindCursorReport(const std::vector<std::uint8_t>& bytes, int& row, int& column,
                      std::size_t& start, std::size_t& length) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != 27 || bytes[i + 1] != '[') continue;
    int numbers[2] = {0, 0};
    int which = 0;
    bool digits = false;
    for (std::size_t j = i + 2; j < bytes.size() && j < i + 24; ++j) {
      const std::uint8_t byte = bytes[j];
      if (byte >= '0' && byte <= '9') {
        numbers[which] = numbers[which] * 10 + (byte - '0');
        digits = true;
      } else if (byte == ';' && which == 0 && digits) {
        which = 1;
        digits = false;
      } else if (byte == 'R' && which == 1 && digits) {
        row = numbers[0];
        column = numbers[1];
        start = i;
        length = j + 1 - i;
        return true;
      } else {
        break;
      }
    }
  }
  return false;
}

}  // namespace

Terminal::Terminal() { Open(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)); }

Terminal::Terminal(int fd) { Open(fd); }

Terminal::~Terminal() {
  Restore();
  if (fd_ >= 0) ::close(fd_);
}

void Terminal::Open(int fd) {
  fd_ = fd;
  if (fd_ < 0) return;
  is_tty_ = isatty(fd_) && tcgetattr(fd_, &saved_) == 0;
  if (!is_tty_) return;
  InstallGuards();
  {
    // The sequences of an earlier terminal's screen are not this one's.
    SignalsHeld held(Holding::kLeaving);
    g_record.leave_length = 0;
    g_record.back_length = 0;
  }
  EnterRaw();
}

void Terminal::EnterRaw() {
  SignalsHeld held(Holding::kTaking);
  g_record.fd = fd_;
  g_record.saved = saved_;
  g_record.raw = RawModes(saved_);
  g_record.child = ChildModes(saved_);
  g_record.suspended = 0;
  g_record.held = 1;
  SetModes(fd_, g_record.raw);
  g_record.in_force = 1;
  raw_ = true;
  suspended_ = false;
}

void Terminal::Leave() {
  if (!raw_ && !suspended_) return;
  SignalsHeld held(Holding::kLeaving);
  if (g_record.fd == fd_) {
    PutBack();
    g_record.held = 0;
    g_record.suspended = 0;
    g_record.continued = 0;
  } else {
    if (!suspended_)
      WriteAll(fd_, g_record.leave, static_cast<std::size_t>(g_record.leave_length));
    SetModes(fd_, saved_);
  }
  raw_ = false;
  suspended_ = false;
}

TerminalSize Terminal::Size() const {
  TerminalSize size;
  winsize window{};
  if (fd_ >= 0 && ioctl(fd_, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
    size.columns = window.ws_col;
    size.rows = window.ws_row;
  }
  return size;
}

void Terminal::Write(std::string_view bytes) {
  if (fd_ >= 0) WriteAll(fd_, bytes.data(), bytes.size());
}

long Terminal::Read(std::uint8_t* buffer, std::size_t count, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
  sigset_t continue_signal;
  sigemptyset(&continue_signal);
  sigaddset(&continue_signal, SIGCONT);
  while (true) {
    if (!put_back_.empty()) {
      const std::size_t taken = count < put_back_.size() ? count : put_back_.size();
      std::memcpy(buffer, put_back_.data(), taken);
      put_back_.erase(put_back_.begin(), put_back_.begin() + static_cast<std::ptrdiff_t>(taken));
      return static_cast<long>(taken);
    }
    if (fd_ < 0) return -1;
    // SIGCONT is let through only inside the wait, so that a continue that
    // comes just before it is not left for after the next key.
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &continue_signal, &before);
    if (is_tty_ && g_record.fd == fd_ && g_record.continued) {
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      CheckContinued();
      continue;
    }
    sigset_t during = before;
    sigdelset(&during, SIGCONT);
    timespec wait{};
    if (timeout_ms > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
      const long long nanoseconds = left.count() > 0 ? left.count() : 0;
      wait.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
      wait.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    }
    pollfd in{fd_, POLLIN, 0};
    const int ready = ppoll(&in, 1, timeout_ms < 0 ? nullptr : &wait, &during);
    const int failure = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (ready < 0 && failure == EINTR) continue;
    if (ready < 0) return -1;
    if (ready == 0) return 0;
    const ssize_t got = ::read(fd_, buffer, count);
    if (got > 0) return static_cast<long>(got);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    return -1;
  }
}

bool Terminal::InputReady() {
  CheckContinued();
  if (!put_back_.empty()) return true;
  return fd_ >= 0 && PollInput(fd_, 0) > 0;
}

void Terminal::DiscardInput() {
  put_back_.clear();
  if (fd_ < 0) return;
  if (is_tty_) {
    tcflush(fd_, TCIFLUSH);
    return;
  }
  std::uint8_t buffer[256];
  while (PollInput(fd_, 0) > 0 && ::read(fd_, buffer, sizeof buffer) > 0) {
  }
}

bool Terminal::QueryCursor(int& row, int& column, int timeout_ms) {
  if (fd_ < 0) return false;
  Write("\x1b[6n");
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<std::uint8_t> received;
  while (true) {
    std::size_t start = 0;
    std::size_t length = 0;
    if (FindCursorReport(received, row, column, start, length)) {
      received.erase(received.begin() + static_cast<std::ptrdiff_t>(start),
                     received.begin() + static_cast<std::ptrdiff_t>(start + length));
      put_back_.insert(put_back_.end(), received.begin(), received.end());
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || PollInput(fd_, static_cast<int>(left)) <= 0) break;
    std::uint8_t buffer[64];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) break;
    received.insert(received.end(), buffer, buffer + got);
  }
  put_back_.insert(put_back_.end(), received.begin(), received.end());
  return false;
}

void Terminal::SetLeaveSequence(std::string_view bytes) {
  SignalsHeld held(Holding::kLeaving);
  const std::size_t length = bytes.size() < kLeaveCapacity ? bytes.size() : kLeaveCapacity - 1;
  g_record.leave_length = 0;
  std::memcpy(g_record.leave, bytes.data(), length);
  g_record.leave_length = static_cast<std::sig_atomic_t>(length);
}

void Terminal::SetReturnSequence(std::string_view bytes) {
  SignalsHeld held(Holding::kLeaving);
  const std::size_t length = bytes.size() < kReturnCapacity ? bytes.size() : kReturnCapacity - 1;
  g_record.back_length = 0;
  std::memcpy(g_record.back, bytes.data(), length);
  g_record.back_length = static_cast<std::sig_atomic_t>(length);
}

void Terminal::Suspend() {
  if (!raw_ || restored_) return;
  SignalsHeld held(Holding::kLeaving);
  WriteAll(fd_, g_record.leave, static_cast<std::size_t>(g_record.leave_length));
  if (g_record.fd == fd_) {
    g_record.suspended = 1;
    if (g_record.in_force) SetModes(fd_, g_record.child);
  } else {
    SetModes(fd_, ChildModes(saved_));
  }
  raw_ = false;
  suspended_ = true;
}

void Terminal::Resume() {
  if (!suspended_ || restored_ || !is_tty_) return;
  EnterRaw();
  // The resume actions put the screen's state back themselves.
  if (g_record.fd == fd_) g_record.continued = 0;
  for (const auto& action : resume_actions_) action();
}

void Terminal::AddResumeAction(std::function<void()> action) {
  resume_actions_.push_back(std::move(action));
}

void Terminal::SetContinueAction(std::function<void()> action) {
  continue_action_ = std::move(action);
}

void Terminal::CheckContinued() {
  if (!is_tty_ || g_record.fd != fd_ || !g_record.continued) return;
  g_record.continued = 0;
  if (continue_action_) {
    const std::function<void()> action = continue_action_;
    action();
  }
}

void Terminal::Restore() {
  if (restored_) return;
  restored_ = true;
  Leave();
  if (is_tty_) RemoveGuards();
}

}  // namespace lopshear::platform
