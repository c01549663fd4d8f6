/*
 * Gathers output for one terminal descriptor, keeps it in raw mode, and shares its state with the
 * signal record so that a signal can find what to put back. Opening saves the modes and enters raw
 * mode; Suspend and Resume move between raw and child modes, and Restore ends both for good. Every
 * wait for input flushes first, the added actions and then the gathered bytes. Input that a cursor
 * query read but did not use sits in a put-back buffer, which Read empties before it touches the
 * descriptor.
 */
#include "host/posix/posix_terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/posix/posix_terminal_check.h"
#include "host/posix/terminal_signal_record.h"

namespace lopshear::posix {
namespace {

// A signal does not count as a result: the poll is made again, so callers see only ready (above
// 0), timed out (0) or a real error.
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
  // For ESC [ 1 2 ; 4 0 R at the start of the bytes this gives row 12, column 40, start 0 and
  // length 8. A report cut short gives false and leaves the four outputs untouched.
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
        // Not a report after all: the outer loop goes on from the next byte, so a real report
        // behind another escape sequence is still found.
        break;
      }
    }
  }
  return false;
}

}  // namespace

PosixTerminal::PosixTerminal() { Open(OpenConsoleTerminal()); }

PosixTerminal::PosixTerminal(int fd) { Open(fd); }

// The modes are put back through the descriptor, so it is closed only afterwards.
PosixTerminal::~PosixTerminal() {
  Restore();
  if (fd_ >= 0) ::close(fd_);
}

void PosixTerminal::Open(int fd) {
  fd_ = fd;
  if (fd_ < 0) return;
  // A pipe, or a terminal whose modes cannot be read, leaves is_tty_ false: raw mode is never
  // entered, as there would be nothing saved to put back.
  is_tty_ = isatty(fd_) && tcgetattr(fd_, &saved_) == 0;
  if (!is_tty_) return;
  // The guards come before raw mode, so that no moment is left in which a signal finds the
  // terminal raw and unguarded.
  signal_record::InstallGuards();
  // The sequences of an earlier terminal's screen are not this one's.
  signal_record::ClearSequences();
  EnterRaw();
}

void PosixTerminal::EnterRaw() {
  signal_record::TakeRaw(fd_, saved_);
  raw_ = true;
  suspended_ = false;
}

void PosixTerminal::Leave() {
  if (!raw_ && !suspended_) return;
  if (Recorded()) {
    signal_record::LetGo();
  } else {
    // While suspended the leave sequence has already gone out in Suspend; only the modes are left
    // to put back.
    if (!suspended_) signal_record::WriteLeaveSequence(fd_);
    SetModes(fd_, saved_);
  }
  raw_ = false;
  suspended_ = false;
}

TerminalSize PosixTerminal::Size() const {
  TerminalSize size;
  winsize window{};
  // A terminal that reports 0 columns or 0 rows counts as not saying, and the defaults of
  // TerminalSize stand.
  if (fd_ >= 0 && ioctl(fd_, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
    size.columns = window.ws_col;
    size.rows = window.ws_row;
  }
  return size;
}

bool PosixTerminal::Recorded() const { return is_tty_ && signal_record::Holds(fd_); }

void PosixTerminal::Flush() {
  if (gathered_.empty()) return;
  if (fd_ >= 0) WriteAll(fd_, gathered_.data(), gathered_.size());
  gathered_.clear();
  // Dropped only after the write: until the bytes are out, a hand-back still needs the noted cell
  // to place the cursor.
  if (cursor_move_noted_) signal_record::ForgetHandBackCursor();
  cursor_move_noted_ = false;
}

void PosixTerminal::NoteCursorMove(int row, int column) {
  if (!Recorded()) return;
  signal_record::SetHandBackCursor(row, column);
  cursor_move_noted_ = true;
}

void PosixTerminal::Write(std::string_view bytes) {
  Gather(bytes);
  Flush();
}

void PosixTerminal::AddFlushBeforeWait(const void* key, std::function<void()> flush) {
  flush_before_wait_.push_back(FlushAction{key, std::move(flush)});
}

void PosixTerminal::RemoveFlushBeforeWait(const void* key) {
  std::erase_if(flush_before_wait_, [key](const FlushAction& action) { return action.key == key; });
}

void PosixTerminal::FlushBeforeWait() {
  // The actions run in the order they were added, and the terminal's own flush comes last, so that
  // whatever they gather here goes out too.
  for (const FlushAction& action : flush_before_wait_) action.flush();
  Flush();
}

long PosixTerminal::Read(std::uint8_t* buffer, std::size_t count, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, before the flush, so that signals and continues that restart the loop do not
  // lengthen the wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
  FlushBeforeWait();
  sigset_t continue_signal;
  sigemptyset(&continue_signal);
  sigaddset(&continue_signal, SIGCONT);
  while (true) {
    if (!put_back_.empty()) {
      // With 3 bytes put back and a count of 10, 3 are returned at once; the descriptor is not
      // asked for the rest.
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
    // With SIGCONT blocked, one that came earlier is seen here and a later one stays pending until
    // ppoll lets it in. The mask is put back before the action runs.
    if (Recorded() && signal_record::Continued()) {
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      CheckContinued();
      continue;
    }
    sigset_t during = before;
    sigdelset(&during, SIGCONT);
    timespec wait{};
    if (timeout_ms > 0) {
      // What is left is worked out anew each round; 1.5 seconds become 1 second and 500000000
      // nanoseconds, and a passed deadline becomes a poll that does not wait.
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
      const long long nanoseconds = left.count() > 0 ? left.count() : 0;
      wait.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
      wait.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    }
    pollfd in{fd_, POLLIN, 0};
    const int ready = ppoll(&in, 1, timeout_ms < 0 ? nullptr : &wait, &during);
    // Kept before the mask is put back, as later calls may change errno.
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

bool PosixTerminal::InputReady() {
  CheckContinued();
  if (!put_back_.empty()) return true;
  return fd_ >= 0 && PollInput(fd_, 0) > 0;
}

// Keys typed once the output is seen are not typed ahead: it goes out first.
void PosixTerminal::DiscardInput() {
  FlushBeforeWait();
  put_back_.clear();
  if (fd_ < 0) return;
  if (is_tty_) {
    tcflush(fd_, TCIFLUSH);
    return;
  }
  // No terminal queue to flush here, so the input is read away until nothing is ready or the read
  // reports the end.
  std::uint8_t buffer[256];
  while (PollInput(fd_, 0) > 0 && ::read(fd_, buffer, sizeof buffer) > 0) {
  }
}

bool PosixTerminal::QueryCursor(int& row, int& column, int timeout_ms) {
  if (fd_ < 0) return false;
  Gather("\x1b[6n");
  FlushBeforeWait();
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<std::uint8_t> received;
  while (true) {
    std::size_t start = 0;
    std::size_t length = 0;
    // The whole of what has arrived is searched each round, since a report may be split over
    // several reads.
    if (FindCursorReport(received, row, column, start, length)) {
      received.erase(received.begin() + static_cast<std::ptrdiff_t>(start),
                     received.begin() + static_cast<std::ptrdiff_t>(start + length));
      // If a, the report and b arrived, a and b are kept in that order, behind anything put back
      // earlier.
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
  // Without an answer everything received goes back, so that typed keys are not lost.
  put_back_.insert(put_back_.end(), received.begin(), received.end());
  return false;
}

void PosixTerminal::SetLeaveSequence(std::string_view bytes) {
  signal_record::SetLeaveSequence(bytes);
}

void PosixTerminal::SetReturnSequence(std::string_view bytes) {
  signal_record::SetReturnSequence(bytes);
}

// What the run wrote goes out before the child writes its own.
void PosixTerminal::Suspend() {
  FlushBeforeWait();
  // A second Suspend does nothing, and after Restore the terminal is not touched again.
  if (!raw_ || restored_) return;
  if (Recorded()) {
    signal_record::HandToChild();
  } else {
    signal_record::WriteLeaveSequence(fd_);
    SetModes(fd_, ChildModes(saved_));
  }
  raw_ = false;
  suspended_ = true;
}

void PosixTerminal::Resume() {
  if (!suspended_ || restored_ || !is_tty_) return;
  EnterRaw();
  // The resume actions put the screen's state back themselves.
  if (Recorded()) signal_record::ForgetContinued();
  // Run once raw mode is in force and suspended_ is cleared, so the actions may draw.
  for (const auto& action : resume_actions_) action();
}

void PosixTerminal::AddResumeAction(std::function<void()> action) {
  resume_actions_.push_back(std::move(action));
}

void PosixTerminal::SetContinueAction(std::function<void()> action) {
  continue_action_ = std::move(action);
}

void PosixTerminal::CheckContinued() {
  if (!Recorded() || !signal_record::TakeContinued()) return;
  if (continue_action_) {
    // Called through a copy, so that an action may replace or remove the continue action while it
    // runs.
    const std::function<void()> action = continue_action_;
    action();
  }
}

void PosixTerminal::Restore() {
  if (restored_) return;
  // Set first, so that a second call, such as the destructor's after an explicit Restore, returns
  // at once.
  restored_ = true;
  FlushBeforeWait();
  Leave();
  if (is_tty_) signal_record::RemoveGuards();
}

}  // namespace lopshear::posix
