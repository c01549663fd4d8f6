/*
 * Puts a terminal into raw mode and makes sure its old modes come back, whether the run ends
 * normally, through exit() or by a signal. What the hand-back needs is kept in the global
 * g_record, because signal handlers and exit() cannot reach a Terminal object; the methods that
 * fill it hold the signals off meanwhile. Open saves the modes, installs the guards and then
 * enters raw mode, and Restore undoes this in reverse order. Suspend and Resume repeat only the
 * mode change around a child program. Input that QueryCursor reads but does not need goes through
 * put_back_, which Read empties before it turns to the descriptor.
 */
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

namespace lopshear::platform {
namespace {

// What the signal handlers and exit() need to put the terminal back. It is
// plain data, read by async-signal-safe code only.
constexpr std::size_t kLeaveCapacity = 128;
// There is one record for the process, and it describes the terminal that entered raw mode last;
// Leave compares fd before relying on it.
struct LeaveRecord {
  volatile std::sig_atomic_t armed = 0;      // raw mode is in force on fd
  volatile std::sig_atomic_t suspended = 0;  // a child program has the terminal
  int fd = -1;
  termios saved{};
  char leave[kLeaveCapacity] = {};
  volatile std::sig_atomic_t leave_length = 0;
};
LeaveRecord g_record;

// Signals that end a process from outside, and abort().
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// Holds valid actions only while g_raw_terminals is above 0.
struct sigaction g_previous[kSignalCount];
// Stays false for a signal that was found ignored, so that RemoveGuards leaves it alone.
bool g_handler_installed[kSignalCount] = {};
int g_raw_terminals = 0;
bool g_atexit_registered = false;

// A partial write goes on with the rest. When a non-blocking descriptor is full, it waits up to a
// second for room and then gives up, so that a stuck terminal cannot hold up the end of the
// process for good.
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

// Async-signal-safe: write and tcsetattr only.
void LeaveRecorded() {
  if (!g_record.armed) return;
  // Cleared first, so that the hand-back happens once: exit() after a signal or after Restore
  // finds nothing to do and does not touch a descriptor that may be closed by then.
  g_record.armed = 0;
  WriteAll(g_record.fd, g_record.leave, static_cast<std::size_t>(g_record.leave_length));
  tcsetattr(g_record.fd, TCSANOW, &g_record.saved);
}

int SignalIndex(int signal_number) {
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] == signal_number) return i;
  }
  return -1;
}

void OnSignal(int signal_number) {
  // A handler can run between a failed call and the check of its errno, so the value is put back
  // on each way out.
  const int saved_errno = errno;
  // Ctrl-C and Ctrl-\ at a child program reach its parent too: they are the
  // child's, as they would be under system().
  if (g_record.suspended && (signal_number == SIGINT || signal_number == SIGQUIT)) {
    errno = saved_errno;
    return;
  }
  LeaveRecorded();
  const int index = SignalIndex(signal_number);
  const struct sigaction& previous = g_previous[index];
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
      (previous.sa_flags & SA_SIGINFO) == 0) {
    previous.sa_handler(signal_number);  // someone else's handler decides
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

// Keeps the handlers away while the record changes.
// Putting the modes back also holds SIGTTOU, so that a run that has been
// sent to the background still restores its terminal instead of stopping.
class SignalsHeld {
 public:
  explicit SignalsHeld(bool for_leaving = false) {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : kSignals) sigaddset(&held, signal_number);
    if (for_leaving) sigaddset(&held, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  // Puts back the mask that was found instead of unblocking, so signals the caller had blocked
  // stay blocked. A signal that came meanwhile is delivered here, when the record is complete
  // again.
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

void LeaveAtExit() {
  SignalsHeld held(true);
  LeaveRecorded();
}

void InstallGuards() {
  if (!g_atexit_registered) {
    std::atexit(LeaveAtExit);
    g_atexit_registered = true;
  }
  // Only the first raw terminal installs the handlers. A second pass would save OnSignal itself as
  // the previous action, and OnSignal would then call itself.
  if (g_raw_terminals++ > 0) return;
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kSignals[i], nullptr, &g_previous[i]);
    // A signal ignored by the parent (nohup) stays ignored.
    if (g_previous[i].sa_handler == SIG_IGN && (g_previous[i].sa_flags & SA_SIGINFO) == 0) continue;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Blocks all guarded signals while the handler runs, so that a second one cannot cut into the
    // hand-back.
    for (int signal_number : kSignals) sigaddset(&action.sa_mask, signal_number);
    sigaddset(&action.sa_mask, SIGTTOU);
    sigaction(kSignals[i], &action, nullptr);
    g_handler_installed[i] = true;
  }
}

void RemoveGuards() {
  if (--g_raw_terminals > 0) return;
  for (int i = 0; i < kSignalCount; ++i) {
    if (!g_handler_installed[i]) continue;
    sigaction(kSignals[i], &g_previous[i], nullptr);
    g_handler_installed[i] = false;
  }
}

// Starts from the modes found, so settings not named here stay. Without ICRNL, Enter arrives as 13
// instead of 10; without IXON, Ctrl-S and Ctrl-Q are keys; without OPOST, a line feed no longer
// returns the carriage.
termios RawModes(const termios& found) {
  termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // A read returns as soon as one byte is there; time limits come from poll, not from the terminal
  // driver.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// A result above 0 can also mean a hang-up or an error; the read that follows tells them apart.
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
  // For ESC [ 12 ; 40 R the result is row 12, column 40 and length 8. A report that is still
  // incomplete gives false, and the caller tries again with more bytes.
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
        // The second number needs a digit of its own, so ESC [ 5 ; R is refused.
        digits = false;
      } else if (byte == 'R' && which == 1 && digits) {
        row = numbers[0];
        column = numbers[1];
        start = i;
        length = j + 1 - i;
        return true;
      } else {
        // Ends only this attempt: an arrow key such as ESC [ A fails here, and the search goes on
        // with the next byte.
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
  // Has to come before the close, as the hand-back writes to the descriptor.
  Restore();
  if (fd_ >= 0) ::close(fd_);
}

void Terminal::Open(int fd) {
  fd_ = fd;
  if (fd_ < 0) return;
  is_tty_ = isatty(fd_) && tcgetattr(fd_, &saved_) == 0;
  if (!is_tty_) return;
  // The guards come first, so that raw mode is never in force without them.
  InstallGuards();
  EnterRaw();
}

void Terminal::EnterRaw() {
  // Built from the modes found at the start, so changes a child program made to them do not carry
  // over into raw mode.
  const termios raw = RawModes(saved_);
  SignalsHeld held;
  g_record.fd = fd_;
  g_record.saved = saved_;
  g_record.suspended = 0;
  tcsetattr(fd_, TCSANOW, &raw);
  g_record.armed = 1;
  raw_ = true;
}

void Terminal::Leave() {
  if (!raw_) return;
  SignalsHeld held(true);
  if (g_record.armed && g_record.fd == fd_) {
    LeaveRecorded();
  } else {
    // Reached when a signal handler has already handed the terminal back and the process went on,
    // or when the record now describes another terminal. The modes then come from this object.
    WriteAll(fd_, g_record.leave, static_cast<std::size_t>(g_record.leave_length));
    tcsetattr(fd_, TCSANOW, &saved_);
  }
  raw_ = false;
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
  // Bytes put back are returned at once, without topping up from the descriptor, so the count may
  // be smaller than asked for although more input waits.
  if (!put_back_.empty()) {
    const std::size_t taken = count < put_back_.size() ? count : put_back_.size();
    std::memcpy(buffer, put_back_.data(), taken);
    put_back_.erase(put_back_.begin(), put_back_.begin() + static_cast<std::ptrdiff_t>(taken));
    return static_cast<long>(taken);
  }
  if (fd_ < 0) return -1;
  const int ready = PollInput(fd_, timeout_ms);
  if (ready < 0) return -1;
  if (ready == 0) return 0;
  const ssize_t got = ::read(fd_, buffer, count);
  if (got > 0) return static_cast<long>(got);
  // Nothing to read after all counts as a timeout; a read of 0 bytes falls through to -1 as the
  // end of input.
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  return -1;
}

bool Terminal::InputReady() {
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
  // At the end of input poll keeps reporting ready, so the check of read's result is what ends the
  // loop.
  while (PollInput(fd_, 0) > 0 && ::read(fd_, buffer, sizeof buffer) > 0) {
  }
}

bool Terminal::QueryCursor(int& row, int& column, int timeout_ms) {
  if (fd_ < 0) return false;
  Write("\x1b[6n");
  using Clock = std::chrono::steady_clock;
  // One deadline for all the reads, so that steady typing cannot stretch the wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<std::uint8_t> received;
  while (true) {
    std::size_t start = 0;
    std::size_t length = 0;
    if (FindCursorReport(received, row, column, start, length)) {
      // Cuts out only the report: if "a" was typed before it, "a" goes behind the bytes already
      // put back, and the order of typing is kept.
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
  SignalsHeld held;
  const std::size_t length = bytes.size() < kLeaveCapacity ? bytes.size() : kLeaveCapacity - 1;
  // The length is 0 while the bytes change, so it never covers a half-copied sequence.
  g_record.leave_length = 0;
  std::memcpy(g_record.leave, bytes.data(), length);
  g_record.leave_length = static_cast<std::sig_atomic_t>(length);
}

void Terminal::Suspend() {
  if (!raw_ || restored_) return;
  Leave();
  g_record.suspended = 1;
}

void Terminal::Resume() {
  if (raw_ || restored_ || !is_tty_) return;
  EnterRaw();
  // Runs in the order added, with raw mode in force and the signals no longer held.
  for (const auto& action : resume_actions_) action();
}

void Terminal::AddResumeAction(std::function<void()> action) {
  resume_actions_.push_back(std::move(action));
}

void Terminal::Restore() {
  if (restored_) return;
  // Set first, and from then on Suspend and Resume do nothing.
  restored_ = true;
  Leave();
  // Matters when the run ends during a suspension: Leave has nothing to do then, and the flag
  // would go on swallowing Ctrl-C. With another fd the flag belongs to another terminal.
  if (g_record.fd == fd_) g_record.suspended = 0;
  if (is_tty_) RemoveGuards();
}

}  // namespace lopshear::platform
