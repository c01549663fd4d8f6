/*
 * Checks how a POSIX host process is presented in DOS terms: the command tail, the environment,
 * and the starting of programs by drive path. The first tests build a PosixProcess directly and
 * look at what it derives from argv and the host environment. The later ones share a fixture that
 * maps C: to a scratch directory, writes small shell scripts there and runs them through Execute.
 * Those scripts write what they received into a report file, which the test reads back after
 * Execute has returned. Tests that change the environment or signal settings put them back, since
 * these belong to the whole test process.
 */
#include "host/posix/posix_process.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sim/scratch_directory.h"

namespace lopshear::platform {

using namespace posix;
namespace {

// Builds a tail as Execute and TailArguments take it: a length byte, the text, then a carriage
// return. The length counts only the text, so Tail("/C x") starts with 4. It is a single byte, so
// the text must not exceed 255 characters.
std::string Tail(const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text + "\r"; }

TEST(PosixProcess, CommandTailJoinsArgumentsBySingleBlanks) {
  sim::ScratchDirectory scratch;
  const posix::PosixDriveMap drives(scratch.path(), "", "");
  char program[] = "lopshear";
  char first[] = "c:\\pcb\\caller";
  char second[] = "extra";
  char* argv[] = {program, first, second, nullptr};
  // The program name is left out, and the result carries no length byte, unlike the tails built by
  // Tail. With no arguments only the carriage return remains.
  EXPECT_EQ(posix::PosixProcess(3, argv, drives).CommandTail(), "c:\\pcb\\caller extra\r");
  EXPECT_EQ(posix::PosixProcess(1, argv, drives).CommandTail(), "\r");
  posix::PosixProcess process(1, argv, drives);
  EXPECT_EQ(process.Version().major, 6);
  EXPECT_EQ(process.Version().minor, 22);
  std::uint32_t largest = 0;
  EXPECT_EQ(process.ResizeMemory(100, largest), 0);
  process.SetBreakCheck(true);
  EXPECT_TRUE(process.BreakCheck());
}

TEST(PosixProcess, EnvironmentGetsComspecOnlyWhenItHasNone) {
  sim::ScratchDirectory scratch;
  const posix::PosixDriveMap drives(scratch.path(), "", "");
  char program[] = "lopshear";
  char* argv[] = {program, nullptr};
  const char* saved = std::getenv("COMSPEC");
  // Copied because the setenv and unsetenv calls below may invalidate the pointer from getenv;
  // afterwards the pointer is only compared with null.
  const std::string saved_value = saved != nullptr ? saved : "";

  unsetenv("COMSPEC");
  // A lower-case name does not count as COMSPEC: it is passed on unchanged and the default is
  // still appended as the last entry.
  setenv("comspec", "lower", 1);
  auto environment = posix::PosixProcess(1, argv, drives).Environment();
  EXPECT_EQ(environment.back(), "COMSPEC=Z:\\COMMAND.COM");
  EXPECT_NE(std::find(environment.begin(), environment.end(), "comspec=lower"), environment.end());

  setenv("COMSPEC", "C:\\OTHER.COM", 1);
  environment = posix::PosixProcess(1, argv, drives).Environment();
  EXPECT_EQ(std::count_if(environment.begin(), environment.end(),
                          [](const std::string& entry) { return entry.rfind("COMSPEC=", 0) == 0; }),
            1);
  EXPECT_NE(std::find(environment.begin(), environment.end(), "COMSPEC=C:\\OTHER.COM"), environment.end());

  unsetenv("comspec");
  if (saved != nullptr) {
    setenv("COMSPEC", saved_value.c_str(), 1);
  } else {
    unsetenv("COMSPEC");
  }
}

TEST(PosixProcess, TailBecomesArgumentsSplitAtBlanks) {
  using Words = std::vector<std::string>;
  // The double blank yields no empty word, and the redirection sign is a word like the others.
  EXPECT_EQ(posix::PosixProcess::TailArguments(Tail("/C copy A  B > nul")), (Words{"/C", "copy", "A", "B", ">", "nul"}));
  EXPECT_EQ(posix::PosixProcess::TailArguments(Tail("")), Words{});
  // Here even the length byte is missing, whereas Tail("") still holds a zero length and the
  // carriage return.
  EXPECT_EQ(posix::PosixProcess::TailArguments(""), Words{});
  // The length byte decides where the text ends.
  EXPECT_EQ(posix::PosixProcess::TailArguments(std::string("\x04/C xjunk\r")), (Words{"/C", "x"}));
}

class ExecuteTest : public ::testing::Test {
 protected:
  // The two callbacks append to events_, so a test can see whether and in which order they ran
  // around a start.
  ExecuteTest()
      : drives_(scratch_.path(), "", LOPSHEAR_BINARY_DIR "/command"),
        process_(0, argv_, drives_, [this] { events_ += "before "; }, [this] { events_ += "after"; }) {}

  void WriteProgram(const std::string& name, const std::string& text, mode_t mode) {
    scratch_.Write(name, text);
    chmod((scratch_ / name).c_str(), mode);
  }

  // The order of these members matters: drives_ is built from the scratch path, and process_ takes
  // argv_ and drives_, so each must be initialised before its user.
  sim::ScratchDirectory scratch_;
  posix::PosixDriveMap drives_;
  char* argv_[1] = {nullptr};
  std::string events_;
  posix::PosixProcess process_;
};

TEST_F(ExecuteTest, ProgramsThatCannotBeStarted) {
  scratch_.MakeDirectory("BIN/TOOLS");
  WriteProgram("BIN/GARBAGE.COM", std::string("\x7f\x01\x02 not a program", 18), 0755);
  WriteProgram("BIN/PLAIN.COM", "#!/bin/sh\nexit 0\n", 0644);
  struct Case {
    const char* program;
    int error;
  };
  const Case cases[] = {
      {"C:\\BIN\\NONE.COM", dos_error::kFileNotFound},
      {"C:\\NODIR\\NONE.COM", dos_error::kPathNotFound},
      {"Q:\\COMMAND.COM", dos_error::kPathNotFound},
      {"C:\\BIN\\GARBAGE.COM", dos_error::kBadFormat},
      {"C:\\BIN\\TOOLS", dos_error::kAccessDenied},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(process_.Execute(c.program, Tail(""), {}), c.error) << c.program;
  }
  // Without the execute permission: denied (root may run it anyway).
  if (geteuid() != 0) {
    EXPECT_EQ(process_.Execute("C:\\BIN\\PLAIN.COM", Tail(""), {}), dos_error::kAccessDenied);
  }
  // A failed start leaves the exit status at its initial -1, so it cannot be mistaken for a
  // program that ended with 0.
  EXPECT_EQ(process_.last_exit_status(), -1);
}

TEST_F(ExecuteTest, NoFreeHandleForTheStartIsNoLackOfMemory) {
  WriteProgram("BIN/TRUE.COM", "#!/bin/sh\nexit 0\n", 0755);
  // The limit is lowered in a forked copy because it applies to the whole process and would starve
  // the later tests.
  const pid_t child = fork();
  if (child == 0) {
    // One descriptor is left: enough to look the program up, not enough
    // for the pipe that reports how the start went. A lookup before the
    // limit, since the sanitizers' first check of a virtual call wants a
    // pipe of its own.
    process_.Execute("C:\\BIN\\NONE.COM", Tail(""), {});
    // dup returns the lowest free descriptor, so a limit one above it leaves just that one. If 0
    // to 5 are open, lowest is 6 and the limit becomes 7.
    const int lowest = dup(0);
    close(lowest);
    const rlimit limit{static_cast<rlim_t>(lowest + 1), static_cast<rlim_t>(lowest + 1)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(99);
    // The error code travels to the parent as the exit status. _exit skips the exit handlers and
    // buffered output inherited from the test program.
    _exit(process_.Execute("C:\\BIN\\TRUE.COM", Tail(""), {}));
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), dos_error::kAccessDenied);
}

TEST_F(ExecuteTest, ChildGetsTheTailAsArgumentsAndExactlyTheGivenEnvironment) {
  const std::string report = scratch_ / "report";
  // The name is stored in mixed case and started as SHOW.COM, so the lookup must ignore case.
  // Brackets around each argument make the word boundaries visible in the report.
  WriteProgram("bin/Show.com",
               "#!/bin/sh\n"
               "for a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + report + "'\n"
               "printf '\\n%s\\n%s\\n' \"$LOPSHEAR_TEST\" \"${HOME:-none}\" >> '" + report + "'\n"
               "exit 3\n",
               0755);
  // The shell's special characters must arrive literally, which shows that no shell interprets the
  // tail on the way.
  const int error = process_.Execute("c:\\BIN\\SHOW.COM", Tail("/C copy a;b $(x) `y` | z"),
                                     {"LOPSHEAR_TEST=given", "PATH=/usr/bin:/bin"});
  ASSERT_EQ(error, 0);
  // A nonzero exit status is not a failed start: Execute returns 0 and the 3 is kept separately.
  EXPECT_EQ(process_.last_exit_status(), 3);
  EXPECT_EQ(events_, "before after");
  EXPECT_EQ(scratch_.Read("report"), "[/C][copy][a;b][$(x)][`y`][|][z]\ngiven\nnone\n");
}

// The signal set named by a "SigBlk:" or "SigIgn:" line of a report of
// /proc/self/status, as a number whose bit n - 1 stands for signal n.
unsigned long long SignalSet(const std::string& report, const std::string& name) {
  // A missing line gives all bits set, which makes the checks for clear bits fail instead of
  // passing unnoticed.
  const std::size_t at = report.find(name + ":");
  if (at == std::string::npos) return ~0ULL;
  return std::stoull(report.substr(at + name.size() + 1), nullptr, 16);
}

// Signal 2 gives binary 10. The constant is unsigned long long so that signals above 32 can be
// shifted into place as well.
unsigned long long Bit(int signal) { return 1ULL << (signal - 1); }

// The child starts as a program started from a shell would: no signal
// blocked, even when the caller blocks some; breaks at their default
// although the program ignores them while the child runs; a signal the
// program ignores (a file-size limit) still ignored.
TEST_F(ExecuteTest, ChildStartsWithNoSignalBlockedAndBreaksAtTheirDefault) {
  const std::string report = scratch_ / "report";
  // The blocked and ignored sets survive exec, so what grep reads about itself is what the script
  // was started with.
  WriteProgram("BIN/SIGNALS.COM", "#!/bin/sh\nexec grep '^Sig' /proc/self/status > '" + report + "'\n", 0755);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction caught {};
  caught.sa_handler = [](int) {};
  struct sigaction old_size_limit {};
  struct sigaction old_terminate {};
  sigaction(SIGXFSZ, &ignore, &old_size_limit);
  sigaction(SIGTERM, &caught, &old_terminate);
  sigset_t blocked;
  sigset_t old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigprocmask(SIG_BLOCK, &blocked, &old_mask);

  const int error = process_.Execute("C:\\BIN\\SIGNALS.COM", Tail(""), {"PATH=/usr/bin:/bin"});

  // Everything is restored before the first ASSERT, because a failing ASSERT leaves the test at
  // once and would pass the changed settings on to later tests.
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGTERM, &old_terminate, nullptr);
  sigaction(SIGXFSZ, &old_size_limit, nullptr);
  ASSERT_EQ(error, 0);
  // grep ends with 0 only when it found a matching line, so the report is known to have content.
  ASSERT_EQ(process_.last_exit_status(), 0);
  const std::string status = scratch_.Read("report");
  EXPECT_EQ(SignalSet(status, "SigBlk"), 0u) << status;
  const unsigned long long ignored = SignalSet(status, "SigIgn");
  EXPECT_EQ(ignored & (Bit(SIGINT) | Bit(SIGQUIT) | Bit(SIGTERM)), 0u) << status;
  EXPECT_EQ(ignored & Bit(SIGXFSZ), Bit(SIGXFSZ)) << status;
}

TEST_F(ExecuteTest, BundledInterpreterIsDriveZ) {
  scratch_.Write("PCB/CALLER", "line\r\n");
  // The interpreter is a separate process, so it is told through its environment where C: lies.
  // The target is given in lower case but is read back below as CALLER.BAK.
  const int error = process_.Execute("Z:\\COMMAND.COM", Tail("/C copy C:\\PCB\\CALLER C:\\PCB\\caller.bak > nul"),
                                     {"LOPSHEAR_DRIVES=C=" + scratch_.path()});
  ASSERT_EQ(error, 0);
  EXPECT_EQ(process_.last_exit_status(), 0);
  EXPECT_EQ(scratch_.Read("PCB/CALLER.BAK"), "line\r\n");
}

}  // namespace
}  // namespace lopshear::platform
