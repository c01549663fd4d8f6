// The terminal's modes: raw for the run, put back on every way out.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/posix/posix_terminal.h"
#include "host/posix/posix_terminal_check.h"
#include "tests/sim/process_state.h"

namespace lopshear::posix {
namespace {

bool IsRaw(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 &&
         (modes.c_iflag & (IXON | ICRNL)) == 0 && (modes.c_oflag & OPOST) == 0;
}

// While a child program runs: keys wait as typed (no echo, no line
// editing, no signals from the keyboard, Enter not turned into a line
// feed); output is processed as the terminal was found.
bool ChildModes(const termios& modes, const termios& found) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 &&
         (modes.c_iflag & (IXON | ICRNL | INLCR | IGNCR)) == 0 && modes.c_oflag == found.c_oflag;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag;
}

std::string Drain(int fd) {
  std::string bytes;
  char buffer[512];
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(got));
  fcntl(fd, F_SETFL, flags);
  return bytes;
}

// Polls the condition until it holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& condition, int timeout_ms = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Bytes on the terminal that nobody has read yet.
int Unread(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// The system call a thread of this process is blocked in, -1 when running.
long BlockedIn(pid_t thread) {
  std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
  std::string first;
  if (!(file >> first) || first == "running") return -1;
  return std::stol(first);
}

// Whether a signal to the process is still waiting to be delivered.
bool SignalPending(pid_t pid, int signal_number) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const unsigned long long bit = 1ULL << (signal_number - 1);
  while (std::getline(file, line)) {
    if (!line.starts_with("SigPnd:") && !line.starts_with("ShdPnd:")) continue;
    if ((std::stoull(line.substr(7), nullptr, 16) & bit) != 0) return true;
  }
  return false;
}

// Reads the terminal until the text has come (or time runs out); all it read.
std::string DrainUntil(int fd, const std::string& text) {
  std::string bytes;
  WaitUntil([&] {
    bytes += Drain(fd);
    return bytes.find(text) != std::string::npos;
  });
  return bytes;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// A pseudo-terminal: the test keeps the master and a descriptor of the
// slave to look at its modes; the terminal under test gets its own.
class PtyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &found_), 0);
    ASSERT_FALSE(IsRaw(found_));
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  termios Modes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }

  int master_ = -1;
  int slave_ = -1;
  termios found_{};
};

TEST_F(PtyFixture, RawForItsLifeAndPutBackAfter) {
  {
    PosixTerminal terminal(dup(slave_));
    ASSERT_TRUE(terminal.Present());
    EXPECT_TRUE(terminal.Raw());
    EXPECT_TRUE(IsRaw(Modes()));
  }
  EXPECT_TRUE(SameModes(Modes(), found_));
}

TEST_F(PtyFixture, RestoreIsDoneOnceAndWritesTheLeaveSequence) {
  PosixTerminal terminal(dup(slave_));
  terminal.SetLeaveSequence("<leave>");
  terminal.Restore();
  EXPECT_TRUE(SameModes(Modes(), found_));
  terminal.Restore();
  terminal.Resume();  // after the end nothing takes the terminal again
  EXPECT_TRUE(SameModes(Modes(), found_));
  EXPECT_EQ(Count(Drain(master_), "<leave>"), 1u);
}

TEST_F(PtyFixture, SuspendGivesOutputProcessingBackAndResumeTakesRawModeAgain) {
  PosixTerminal terminal(dup(slave_));
  terminal.SetLeaveSequence("<leave>");
  int resumed = 0;
  terminal.AddResumeAction([&resumed] { ++resumed; });
  terminal.Suspend();
  EXPECT_TRUE(ChildModes(Modes(), found_));
  EXPECT_FALSE(terminal.Raw());
  EXPECT_TRUE(terminal.Suspended());
  EXPECT_EQ(Count(Drain(master_), "<leave>"), 1u);
  terminal.Resume();
  EXPECT_TRUE(IsRaw(Modes()));
  EXPECT_FALSE(terminal.Suspended());
  EXPECT_EQ(resumed, 1);
  terminal.Resume();  // already raw: nothing happens
  EXPECT_EQ(resumed, 1);
  terminal.Restore();
  EXPECT_TRUE(SameModes(Modes(), found_));
}

// Keys typed while a child program runs wait unechoed and as they were
// typed: Enter stays a carriage return, Ctrl-C a byte.
TEST_F(PtyFixture, KeysTypedWhileSuspendedWaitUnechoedAndUnchanged) {
  PosixTerminal terminal(dup(slave_));
  terminal.Suspend();
  Drain(master_);
  const std::string typed = "01-01-93\r\x03";
  ASSERT_EQ(write(master_, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  // Through the line discipline, which would have echoed them by then.
  ASSERT_TRUE(WaitUntil([&] { return Unread(slave_) == static_cast<int>(typed.size()); }));
  EXPECT_EQ(Drain(master_), "") << "nothing echoed";
  terminal.Write("line\n");
  EXPECT_EQ(Drain(master_), "line\r\n") << "the child's output is processed";
  terminal.Resume();
  std::string read_back;
  std::uint8_t buffer[32];
  long got = 0;
  while ((got = terminal.Read(buffer, sizeof buffer, 50)) > 0)
    read_back.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(got));
  EXPECT_EQ(read_back, typed);
}

// A SIGCONT (here from the process itself) takes raw mode again and runs
// the continue action in the program's own flow: a read that waits wakes
// up for it.
TEST_F(PtyFixture, ContinueTakesRawModeAgainAndRunsTheContinueAction) {
  PosixTerminal terminal(dup(slave_));
  terminal.SetLeaveSequence("<leave>");
  int continued = 0;
  terminal.SetContinueAction([&] {
    ++continued;
    terminal.Write("<continued>");
  });
  terminal.CheckContinued();
  EXPECT_EQ(continued, 0);
  tcsetattr(slave_, TCSANOW, &found_);  // as a shell leaves it while the run is stopped
  raise(SIGCONT);
  EXPECT_TRUE(IsRaw(Modes()));
  std::uint8_t byte = 0;
  EXPECT_EQ(terminal.Read(&byte, 1, 0), 0);
  EXPECT_EQ(continued, 1);
  EXPECT_EQ(terminal.Read(&byte, 1, 0), 0);
  EXPECT_EQ(continued, 1) << "once for each continue";
  EXPECT_EQ(Drain(master_), "<continued>");

  // A read waiting without limit wakes up for a continue that comes while it waits.
  const pthread_t reader = pthread_self();
  const pid_t reader_thread = static_cast<pid_t>(syscall(SYS_gettid));
  std::thread sender([reader, reader_thread] {
    if (!WaitUntil([reader_thread] { return BlockedIn(reader_thread) == SYS_ppoll; }))
      ADD_FAILURE() << "the read never waited";
    pthread_kill(reader, SIGCONT);
  });
  terminal.SetContinueAction([&] {
    ++continued;
    if (write(master_, "k", 1) != 1) ADD_FAILURE();
  });
  EXPECT_EQ(terminal.Read(&byte, 1, -1), 1);
  sender.join();
  EXPECT_EQ(byte, 'k');
  EXPECT_EQ(continued, 2);
  terminal.SetContinueAction({});
}

TEST_F(PtyFixture, SizeFromTheWindowElseEightyByTwentyFive) {
  winsize window{};
  window.ws_col = 40;
  window.ws_row = 50;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &window), 0);
  PosixTerminal terminal(dup(slave_));
  EXPECT_EQ(terminal.Size().columns, 40);
  EXPECT_EQ(terminal.Size().rows, 50);

  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  close(pipe_ends[0]);
  PosixTerminal not_a_terminal(pipe_ends[1]);
  EXPECT_TRUE(not_a_terminal.Present());
  EXPECT_FALSE(not_a_terminal.Raw());
  EXPECT_EQ(not_a_terminal.Size().columns, 80);
  EXPECT_EQ(not_a_terminal.Size().rows, 25);
}

TEST_F(PtyFixture, CursorReportIsTakenAndOtherInputKept) {
  PosixTerminal terminal(dup(slave_));
  const std::string typed = "a\x1b[12;34Rb";
  ASSERT_EQ(write(master_, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  int row = 0;
  int column = 0;
  ASSERT_TRUE(terminal.QueryCursor(row, column, 1000));
  EXPECT_EQ(row, 12);
  EXPECT_EQ(column, 34);
  EXPECT_EQ(Drain(master_), "\x1b[6n");
  std::uint8_t buffer[8];
  std::string rest;
  long got = 0;
  while ((got = terminal.Read(buffer, sizeof buffer, 100)) > 0)
    rest.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(got));
  EXPECT_EQ(rest, "ab");
}

TEST_F(PtyFixture, NoCursorReportWithinTheWait) {
  PosixTerminal terminal(dup(slave_));
  ASSERT_EQ(write(master_, "x", 1), 1);
  int row = 0;
  int column = 0;
  EXPECT_FALSE(terminal.QueryCursor(row, column, 30));
  std::uint8_t byte = 0;
  ASSERT_EQ(terminal.Read(&byte, 1, 0), 1);
  EXPECT_EQ(byte, 'x');
}

TEST(TerminalAbsent, NoControllingTerminal) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();  // a new session has no controlling terminal
    const int null_device = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) dup2(null_device, fd);  // nor a standard stream on one
    PosixTerminal terminal;
    std::uint8_t byte = 0;
    const bool absent = !terminal.Present() && terminal.Read(&byte, 1, 0) == -1 &&
                        terminal.Size().columns == 80 && !terminal.InputReady();
    terminal.Write("ignored");
    terminal.Suspend();
    terminal.Resume();
    _exit(absent ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// With no controlling terminal (a session of its own), the terminal that
// the standard streams are on, open for reading and writing, is taken:
// raw for its life and put back after, and they count as the run's
// terminal while another terminal does not. Streams that are only read or
// only written leave the run without one.
TEST_F(PtyFixture, WithoutAControllingTerminalTheStandardStreamsTerminalIsTaken) {
  struct Case {
    const char* name;
    int input_access;
    int output_access;
    bool taken;
  };
  const Case cases[] = {
      {"read and written", O_RDWR, O_RDWR, true},
      {"only read or only written", O_RDONLY, O_WRONLY, false},
  };
  const std::string slave_name = ttyname(slave_);
  int other_master = -1;
  int other_slave = -1;
  ASSERT_EQ(openpty(&other_master, &other_slave, nullptr, nullptr, nullptr), 0);
  for (const Case& c : cases) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setsid();
      dup2(open(slave_name.c_str(), c.input_access | O_NOCTTY), 0);
      dup2(open(slave_name.c_str(), c.output_access | O_NOCTTY), 1);
      dup2(open(slave_name.c_str(), c.output_access | O_NOCTTY), 2);
      bool right = false;
      {
        PosixTerminal terminal;
        termios modes{};
        tcgetattr(slave_, &modes);
        right = terminal.Present() == c.taken && IsRaw(modes) == c.taken &&
                IsControllingTerminal(0) == c.taken && !IsControllingTerminal(other_slave);
      }
      termios after{};
      tcgetattr(slave_, &after);
      _exit(right && SameModes(after, found_) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
    EXPECT_TRUE(SameModes(Modes(), found_)) << c.name;
  }
  close(other_master);
  close(other_slave);
}

// A child process whose controlling terminal is the pseudo-terminal, with
// the terminal open on /dev/tty; it tells when it is ready, then waits.
class ControllingTerminal : public PtyFixture {
 protected:
  enum class Setup {
    kPlain,
    kSighupIgnored,
    kSuspended,
    kExitWithoutDestructor,
    kBackground,
    kJob,  // in a process group of its own below the session leader, in the foreground
    kCursorMoveGathered,  // a move of the cursor gathered and not yet written
  };

  pid_t Start(Setup setup) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const std::string slave_name = ttyname(slave_);
    const pid_t child = fork();
    if (child != 0) {
      close(ready[1]);
      char byte = 0;
      if (read(ready[0], &byte, 1) != 1) byte = 0;
      if ((setup == Setup::kBackground || setup == Setup::kJob) &&
          read(ready[0], &foreground_child_, sizeof foreground_child_) !=
              static_cast<ssize_t>(sizeof foreground_child_))
        byte = 0;
      close(ready[0]);
      return byte == 'R' ? child : -1;
    }
    close(ready[0]);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    setsid();
    const int controlling = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    if (controlling < 0) _exit(2);
    if (setup == Setup::kSighupIgnored) signal(SIGHUP, SIG_IGN);
    // The signals of faults take their default action here, not the
    // sanitizers' reports.
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) signal(fault, SIG_DFL);
    if (setup == Setup::kJob) {
      const pid_t job = fork();
      if (job < 0) _exit(7);
      if (job > 0) {
        // The session leader, as a shell: waits for its job and tells how it ended.
        int status = 0;
        while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
        }
        _exit(WIFSIGNALED(status) ? 64 + WTERMSIG(status) : 1);
      }
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);
      if (tcsetpgrp(controlling, getpgrp()) != 0) _exit(8);
      signal(SIGTTOU, SIG_DFL);
      foreground_child_ = getpid();
    }
    auto* terminal = new PosixTerminal;  // left to the guards, never deleted
    if (!terminal->Present() || !terminal->Raw()) _exit(3);
    terminal->SetLeaveSequence("<leave>");
    if (setup == Setup::kSuspended) terminal->Suspend();
    if (setup == Setup::kCursorMoveGathered) {
      terminal->Gather("\x1b[5;17H");
      terminal->NoteCursorMove(5, 17);
    }
    if (setup == Setup::kBackground) {
      // Another process group takes the foreground; this one is sent back.
      const pid_t foreground = fork();
      if (foreground == 0) {
        for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGABRT})
          signal(signal_number, SIG_DFL);  // this one leaves the terminal alone
        setpgid(0, 0);
        while (true) pause();
      }
      setpgid(foreground, foreground);
      if (tcsetpgrp(controlling, foreground) != 0) _exit(5);
      foreground_child_ = foreground;
    }
    terminal->SetContinueAction([terminal] { terminal->Write("<continued>"); });
    if (write(ready[1], "R", 1) != 1) _exit(4);
    if ((setup == Setup::kBackground || setup == Setup::kJob) &&
        write(ready[1], &foreground_child_, sizeof foreground_child_) < 0)
      _exit(6);
    if (setup == Setup::kExitWithoutDestructor) std::exit(0);
    if (setup == Setup::kPlain || setup == Setup::kJob) {
      // Waits for keys, as the prompt does.
      std::uint8_t byte = 0;
      while (true) {
        if (terminal->Read(&byte, 1, -1) < 0) pause();
      }
    }
    while (true) pause();
  }

  int WaitFor(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
  }

  pid_t foreground_child_ = 0;

  // The signal sent to the child has been delivered (or discarded), and
  // the child has not ended.
  bool StillRunningAfter(pid_t child, int signal_number) {
    const bool delivered = WaitUntil([&] { return !SignalPending(child, signal_number); });
    return delivered && waitpid(child, nullptr, WNOHANG) == 0;
  }

  // The state of a process that is no child of the test: 'T' stopped.
  static char State(pid_t pid) { return sim::ProcessState(pid); }
  static bool WaitForState(pid_t pid, bool stopped) {
    return WaitUntil([pid, stopped] {
      const char state = State(pid);
      return state != 0 && (state == 'T') == stopped;
    });
  }
  // Waits until the terminal's modes are raw (or as found).
  bool WaitForModes(bool raw) {
    return WaitUntil([this, raw] { return raw ? IsRaw(Modes()) : SameModes(Modes(), found_); });
  }
};

// Every signal whose default action ends the process (but SIGKILL, and
// SIGXFSZ, which the run ignores).
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGTERM, SIGHUP,  SIGQUIT,   SIGINT,  SIGABRT, SIGUSR1, SIGUSR2,
                              SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,
                              SIGSYS,  SIGSTKFLT, SIGTRAP, SIGSEGV, SIGBUS,  SIGILL,  SIGFPE};
  signals.push_back(SIGRTMIN);
  signals.push_back(SIGRTMIN + 5);
  signals.push_back(SIGRTMAX);
  return signals;
}

TEST_F(ControllingTerminal, SignalsFromOutsidePutTheTerminalBackAndStillEndTheRun) {
  for (int signal_number : EndingSignals()) {
    const pid_t child = Start(Setup::kPlain);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(IsRaw(Modes())) << strsignal(signal_number);
    Drain(master_);
    kill(child, signal_number);
    EXPECT_EQ(WaitFor(child), signal_number) << strsignal(signal_number);
    EXPECT_TRUE(SameModes(Modes(), found_)) << strsignal(signal_number);
    EXPECT_EQ(Count(Drain(master_), "<leave>"), 1u) << strsignal(signal_number);
    tcsetattr(slave_, TCSANOW, &found_);
  }
}

// A stop puts the terminal back, then stops; on continuing, raw mode is
// taken again and the continue action runs (while the run waits for a key).
TEST_F(ControllingTerminal, StopPutsTheTerminalBackAndContinueTakesItAgain) {
  for (int signal_number : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    const pid_t child = Start(Setup::kJob);
    ASSERT_GT(child, 0);
    const pid_t job = foreground_child_;
    ASSERT_GT(job, 0);
    ASSERT_TRUE(IsRaw(Modes()));
    Drain(master_);
    kill(job, signal_number);
    EXPECT_TRUE(WaitForState(job, true)) << strsignal(signal_number) << ": stopped";
    EXPECT_TRUE(SameModes(Modes(), found_)) << strsignal(signal_number);
    EXPECT_EQ(Drain(master_), "<leave>") << strsignal(signal_number);
    kill(job, SIGCONT);
    EXPECT_TRUE(WaitForState(job, false)) << strsignal(signal_number) << ": running again";
    EXPECT_TRUE(WaitForModes(true)) << strsignal(signal_number) << ": raw again";
    EXPECT_EQ(DrainUntil(master_, "<continued>"), "<continued>") << strsignal(signal_number);
    kill(job, SIGTERM);
    EXPECT_EQ(WaitFor(child), -(64 + SIGTERM)) << strsignal(signal_number);
    EXPECT_TRUE(SameModes(Modes(), found_)) << strsignal(signal_number);
    tcsetattr(slave_, TCSANOW, &found_);
  }
}

// SIGSTOP cannot be caught: after the continue the modes are taken again
// all the same (the shell may have set its own meanwhile).
TEST_F(ControllingTerminal, ContinueAfterAStopThatCouldNotBeCaught) {
  const pid_t child = Start(Setup::kJob);
  ASSERT_GT(child, 0);
  const pid_t job = foreground_child_;
  kill(job, SIGSTOP);
  ASSERT_TRUE(WaitForState(job, true));
  tcsetattr(slave_, TCSANOW, &found_);
  Drain(master_);
  kill(job, SIGCONT);
  EXPECT_TRUE(WaitForModes(true));
  EXPECT_EQ(DrainUntil(master_, "<continued>"), "<continued>");
  kill(job, SIGTERM);
  EXPECT_EQ(WaitFor(child), -(64 + SIGTERM));
  EXPECT_TRUE(SameModes(Modes(), found_));
}

// In an orphaned process group the kernel does not stop: the terminal is
// put back for the stop that does not come, then taken again at once.
TEST_F(ControllingTerminal, StopThatDoesNotComeLeavesTheRunRaw) {
  const pid_t child = Start(Setup::kPlain);
  ASSERT_GT(child, 0);
  Drain(master_);
  kill(child, SIGTSTP);
  EXPECT_TRUE(StillRunningAfter(child, SIGTSTP));
  EXPECT_TRUE(WaitForModes(true));
  EXPECT_NE(State(child), 'T');
  kill(child, SIGTERM);
  EXPECT_EQ(WaitFor(child), SIGTERM);
  EXPECT_TRUE(SameModes(Modes(), found_));
}

TEST_F(ControllingTerminal, ExitPutsTheTerminalBack) {
  const pid_t child = Start(Setup::kExitWithoutDestructor);
  ASSERT_GT(child, 0);
  EXPECT_EQ(WaitFor(child), 0);
  EXPECT_TRUE(SameModes(Modes(), found_));
  EXPECT_EQ(Count(Drain(master_), "<leave>"), 1u);
}

// A signal that comes while a move of the cursor is gathered but not yet
// written hands the terminal back at that cursor all the same.
TEST_F(ControllingTerminal, ASignalHandsBackAtTheCursorNotYetMovedTo) {
  const pid_t child = Start(Setup::kCursorMoveGathered);
  ASSERT_GT(child, 0);
  EXPECT_EQ(Drain(master_), "");
  kill(child, SIGTERM);
  EXPECT_EQ(WaitFor(child), SIGTERM);
  EXPECT_EQ(Drain(master_), "\x1b[5;17H<leave>");
  EXPECT_TRUE(SameModes(Modes(), found_));
}

TEST_F(ControllingTerminal, AnIgnoredHangUpStaysIgnored) {
  const pid_t child = Start(Setup::kSighupIgnored);
  ASSERT_GT(child, 0);
  kill(child, SIGHUP);
  EXPECT_TRUE(StillRunningAfter(child, SIGHUP));
  EXPECT_TRUE(IsRaw(Modes()));
  kill(child, SIGTERM);
  EXPECT_EQ(WaitFor(child), SIGTERM);
  EXPECT_TRUE(SameModes(Modes(), found_));
}

TEST_F(ControllingTerminal, ARunSentToTheBackgroundStillPutsItBack) {
  const pid_t child = Start(Setup::kBackground);
  ASSERT_GT(child, 0);
  ASSERT_GT(foreground_child_, 0);
  EXPECT_TRUE(IsRaw(Modes()));
  kill(child, SIGTERM);
  EXPECT_EQ(WaitFor(child), SIGTERM);
  EXPECT_TRUE(SameModes(Modes(), found_));
  kill(foreground_child_, SIGKILL);
}

// While a child program has the terminal, Ctrl-C is the child's: the run
// goes on; a termination signal still ends it.
TEST_F(ControllingTerminal, InterruptWhileSuspendedIsLeftToTheChild) {
  const pid_t child = Start(Setup::kSuspended);
  ASSERT_GT(child, 0);
  EXPECT_TRUE(ChildModes(Modes(), found_));
  kill(child, SIGINT);
  EXPECT_TRUE(StillRunningAfter(child, SIGINT));
  kill(child, SIGTERM);
  EXPECT_EQ(WaitFor(child), SIGTERM);
  EXPECT_TRUE(SameModes(Modes(), found_));
}

}  // namespace
}  // namespace lopshear::posix
