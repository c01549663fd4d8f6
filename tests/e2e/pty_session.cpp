/*
 * Forks a program onto a new pseudo-terminal and plays the terminal's part for it, so that a test
 * can type keys and read the screen. The constructor does the whole set-up; from then on the
 * terminal's output is read in Pump alone, which appends it to the raw record and feeds it to the
 * libvterm emulator. The waiting methods call Pump in a loop against a steady-clock deadline,
 * which also keeps the program from blocking on a full terminal. The screen and cursor queries
 * read nothing themselves, so they show the state as of the last Pump.
 */
#include "tests/e2e/pty_session.h"

#include "tests/sim/process_state.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace lopshear::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as no limit. Part of a millisecond counts
// as 0.
int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    // U+2500 gives E2 94 80: the top 4 bits (2), the middle 6 (0x14) and the low 6 (0), each under
    // its marker bits.
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Serves as the emulator's output callback and as the writer behind Send and SendInput; user
// points to the descriptor. A short write goes on with the rest, a failed one drops it without a
// word.
void WriteBack(const char* bytes, size_t length, void* user) {
  const int fd = *static_cast<int*>(user);
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
  return PtySession::OnTermProp(prop, value, user);
}

}  // namespace

std::string ProgramPath() { return std::string(LOPSHEAR_BINARY_DIR) + "/lopshear"; }

// Tests the search bit for others on each folder up to and including the root; the program's own
// mode is not looked at. The root is its own parent, so the comparison with root_path is what ends
// the loop.
bool ProgramReachableByOthers() {
  std::filesystem::path folder = std::filesystem::absolute(ProgramPath()).parent_path();
  for (;; folder = folder.parent_path()) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
    if (folder == folder.root_path()) return true;
  }
}

// Called from inside the emulator while it handles input or a reset; user is the session given at
// registration.
int PtySession::OnTermProp(int prop, void* value, void* user) {
  auto* self = static_cast<PtySession*>(user);
  auto* v = static_cast<VTermValue*>(value);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = v->boolean != 0;
  if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = v->number;
  return 1;
}

namespace {

// In the child of the test: the pseudo-terminal as the controlling
// terminal (unless the options say otherwise) and the standard handles,
// the environment, then the program.
[[noreturn]] void StartProgram(const SessionOptions& options, const std::string& program,
                               int master, int slave, int input_read, int output_write,
                               int pid_write) {
  // Must come before TIOCSCTTY: only a session leader without a controlling terminal can take one.
  setsid();
  if (options.controlling_terminal) ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  // The pipes replace the terminal only after all three handles were put on it, so standard error
  // stays on the terminal.
  if (input_read >= 0) dup2(input_read, 0);
  if (output_write >= 0) dup2(output_write, 1);
  // Opened before the chdir below, so a relative path counts from the test's directory. It also
  // wins over output_pipe when both are set.
  if (!options.output_file.empty()) {
    const int file = open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) _exit(126);
    dup2(file, 1);
    close(file);
  }
  // A master left open here would keep the terminal from hanging up when the test closes its own.
  // Numbers 0 to 2 are spared since they are the standard handles by now.
  for (int fd : {master, slave, input_read, output_write})
    if (fd > 2) close(fd);
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // the signals that dump a core leave none behind
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
  if (options.term.empty()) {
    unsetenv("TERM");
  } else {
    setenv("TERM", options.term.c_str(), 1);
  }
  setenv("LANG", "C.UTF-8", 1);
  unsetenv("LC_ALL");
  // putenv keeps the pointer itself, hence a copy that is not freed. Coming last, an entry can
  // override TERM and LANG set above.
  for (const std::string& entry : options.environment) putenv(strdup(entry.c_str()));
  if (options.job) {
    const pid_t job = fork();
    if (job < 0) _exit(125);
    if (job > 0) {
      // The job's shell: tells the program's number, waits for its end and
      // ends the same way.
      if (write(pid_write, &job, sizeof job) != static_cast<ssize_t>(sizeof job)) _exit(125);
      close(pid_write);
      int status = 0;
      while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
      }
      // A job killed by SIGKILL (9) ends this process with 137, which WaitForExit then reports as
      // a plain exit status.
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    close(pid_write);
    setpgid(0, 0);
    // The new group is still in the background, where tcsetpgrp would raise SIGTTOU and stop it.
    // The default comes back before execv, since an ignored signal stays ignored across it.
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(2, getpgrp());  // standard error is the terminal in every set-up
    signal(SIGTTOU, SIG_DFL);
  } else if (pid_write >= 0) {
    close(pid_write);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : options.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Returns only on failure. The test can tell set-up failures apart by status: 125 for the job,
  // 126 for the output file or directory, 127 for a program that did not start.
  execv(program.c_str(), argv.data());
  _exit(127);
}

}  // namespace

PtySession::PtySession(const SessionOptions& options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  const std::string program = options.program.empty() ? ProgramPath() : options.program;
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
    throw std::runtime_error("openpty failed");
  // Taken before the fork, while the program cannot have changed anything; TerminalAsFound
  // compares with it.
  tcgetattr(slave, &found_);
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  int pid_pipe[2] = {-1, -1};
  if ((options.input_pipe && pipe2(input, O_CLOEXEC) != 0) ||
      (options.output_pipe && pipe2(output, O_CLOEXEC) != 0) ||
      (options.job && pipe2(pid_pipe, O_CLOEXEC) != 0))
    throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Close-on-exec does not help in the job's shell, which never calls exec: a write end kept
    // there would hold back the end of file after CloseInput.
    for (int fd : {input[1], output[0], pid_pipe[0]})
      if (fd >= 0) close(fd);
    StartProgram(options, program, master_, slave, input[0], output[1], pid_pipe[1]);
  }
  // With the test's copy gone, reads from the master fail once the last process on the terminal
  // has closed it, and Pump returns false.
  close(slave);
  program_pid_ = pid_;
  if (options.input_pipe) {
    close(input[0]);
    input_ = input[1];
  }
  if (options.output_pipe) {
    close(output[1]);
    output_ = output[0];
    fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
  }
  if (options.job) {
    // Without this the read below could wait forever if the job's shell ended before writing. As
    // it is, the read comes back short and program_pid_ stays the child's own number.
    close(pid_pipe[1]);
    pid_t job = -1;
    if (read(pid_pipe[0], &job, sizeof job) == static_cast<ssize_t>(sizeof job)) program_pid_ = job;
    close(pid_pipe[0]);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  vterm_ = vterm_new(options.rows, options.columns);
  vterm_set_utf8(vterm_, 1);
  // The emulator keeps the address of master_, so the session must not move in memory.
  vterm_output_set_callback(vterm_, WriteBack, &master_);
  screen_ = vterm_obtain_screen(vterm_);
  // Static because libvterm keeps the pointer, not a copy. Sessions can share it, as the session
  // itself travels as the user pointer.
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = SetTermProp;
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  // After WaitForExit has reaped the child its number may belong to another process, so nothing is
  // killed then. A job is killed before its shell, whose death alone would leave it running.
  if (!exited_ && pid_ > 0) {
    if (program_pid_ != pid_) kill(program_pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
  if (master_ >= 0) close(master_);
  if (vterm_) vterm_free(vterm_);
}

// Feeds what the program wrote into the emulator; false when nothing came.
bool PtySession::Pump(int timeout_ms) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return false;
  char buffer[4096];
  const ssize_t got = read(master_, buffer, sizeof buffer);
  if (got <= 0) return false;
  raw_.append(buffer, static_cast<size_t>(got));
  // May call back before it returns: WriteBack with the answer to a terminal query, OnTermProp for
  // a cursor change.
  vterm_input_write(vterm_, buffer, static_cast<size_t>(got));
  return true;
}

// The bytes pass through the line discipline like typed keys: byte 3 becomes SIGINT for the
// foreground group while ISIG is on.
void PtySession::Send(std::string_view bytes) {
  WriteBack(bytes.data(), bytes.size(), &master_);
}

void PtySession::SendInput(std::string_view bytes) {
  if (input_ >= 0) WriteBack(bytes.data(), bytes.size(), &input_);
}

void PtySession::CloseInput() {
  if (input_ >= 0) close(input_);
  // Keeps a second call, SendInput and the destructor off the closed descriptor.
  input_ = -1;
}

const std::string& PtySession::ReadOutput(std::string_view until, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // The bytes gather over all calls, so text that came earlier is found at once, and an empty text
  // returns without reading. The caller must look at the result, since a timeout returns the same
  // string.
  while (output_ >= 0 && output_bytes_.find(until) == std::string::npos) {
    pollfd fd{output_, POLLIN, 0};
    if (poll(&fd, 1, std::min(Remaining(deadline), 50)) > 0) {
      char buffer[4096];
      const ssize_t got = read(output_, buffer, sizeof buffer);
      if (got > 0) output_bytes_.append(buffer, static_cast<size_t>(got));
      if (got == 0) break;
    }
    Pump(0);  // the terminal must not fill up meanwhile
    if (Remaining(deadline) == 0) break;
  }
  return output_bytes_;
}

bool PtySession::WaitForText(std::string_view text, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    // Checked before the deadline, so a timeout of 0 still gets one look. Rows are joined with
    // line breaks: text wrapped at the right edge does not match.
    if (ScreenText().find(text) != std::string::npos) return true;
    if (Remaining(deadline) == 0) return false;
    Pump(std::min(Remaining(deadline), 50));
  }
}

// Each piece of output starts the quiet time anew; there is no limit on the whole.
void PtySession::Settle(int quiet_ms) {
  while (Pump(quiet_ms)) {
  }
}

int PtySession::WaitForExit(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!exited_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Remaining(deadline) == 0) return -1;
    Pump(20);
  }
  // The program's last output can still be waiting in the terminal after its end. Later calls skip
  // the loop and return the kept status.
  Settle(50);
  return status_;
}

int PtySession::PressKeyUntilExit(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Remaining(deadline) > 0) {
    Send("x");
    // Each key gets up to 250 ms to take effect, so the default 20000 ms allows about 80 keys.
    const int status = WaitForExit(std::min(Remaining(deadline), 250));
    if (status >= 0) return status;
  }
  return -1;
}

void PtySession::Signal(int signal_number) { kill(program_pid_, signal_number); }

char PtySession::ProgramState() const { return sim::ProcessState(program_pid_); }

bool PtySession::WaitForStopped(bool stopped, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    const char state = ProgramState();
    // A state of 0 is excluded, or a program that is gone would pass as no longer stopped.
    if ((state == 'T') == stopped && state != 0) return true;
    if (Remaining(deadline) == 0) return false;
    Pump(10);
  }
}

std::string PtySession::Row(int row) {
  int rows = 0;
  int columns = 0;
  vterm_get_size(vterm_, &rows, &columns);
  std::string text;
  for (int column = 0; column < columns; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
    // An unwritten cell becomes a blank so that later text keeps its column. A used cell can hold
    // several code points, a base character and its combining marks.
    if (cell.chars[0] == 0) {
      text.push_back(' ');
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        AppendUtf8(text, cell.chars[i]);
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string PtySession::ScreenText() {
  int rows = 0;
  int columns = 0;
  vterm_get_size(vterm_, &rows, &columns);
  std::string text;
  for (int row = 1; row <= rows; ++row) text += Row(row) + "\n";
  return text;
}

int PtySession::Foreground(int row, int column) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  // Asked first because libvterm marks the default as a flag on top of the indexed or RGB kind. A
  // direct RGB colour gives -2.
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&cell.fg)) return cell.fg.indexed.idx;
  return -2;
}

int PtySession::CursorRow() {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.row + 1;
}

int PtySession::CursorColumn() {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.col + 1;
}

termios PtySession::Modes() {
  termios modes{};
  // On Linux the master reports the modes of the program's side, so this works without keeping the
  // slave open.
  tcgetattr(master_, &modes);
  return modes;
}

// Stricter than TerminalRestored: a program that leaves only ISIG switched off passes there and
// fails here.
bool PtySession::TerminalAsFound() {
  const termios now = Modes();
  return now.c_iflag == found_.c_iflag && now.c_oflag == found_.c_oflag &&
         now.c_cflag == found_.c_cflag && now.c_lflag == found_.c_lflag &&
         std::memcmp(now.c_cc, found_.c_cc, sizeof now.c_cc) == 0;
}

bool PtySession::TerminalRestored() {
  termios modes{};
  if (tcgetattr(master_, &modes) != 0) return false;
  // Wants both flags set, whatever found_ holds; a failed query counts as not restored.
  return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
}

}  // namespace lopshear::e2e
