// The built program started without a terminal in the log's folder, as
// under cron, while the test goes on: its standard input a pipe that the
// test answers when it chooses, its output kept in files of its own. It may
// run under strace with chosen system calls slowed down, so that the test
// can meet every stage of a run.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/sim/scratch_directory.h"

namespace lopshear::e2e {

struct BackgroundOptions {
  std::string folder;                                  // the log's folder, made current
  std::vector<std::string> arguments = {"C:\\CALLER"};
  // The answer written at once and the input closed; without it the test
  // answers with Answer().
  bool answer_at_once = true;
  std::string answer = "01-01-93\n";
  // System calls delayed by strace, each by delay_us before it enters
  // ("rename,fsync"); empty: the program runs untraced.
  std::string slowed_calls;
  int delay_us = 20000;
  std::vector<std::string> environment;                // extra "NAME=value" entries
};

class BackgroundRun {
 public:
  explicit BackgroundRun(BackgroundOptions options);
  ~BackgroundRun();  // a run still going is killed
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // The program itself (below strace when traced); 0 before it has started
  // or after it ended.
  pid_t ProgramPid() const;
  void Answer(const std::string& text);
  void Signal(int signal_number);
  // Polls until the condition holds or the run has ended (or a minute has
  // passed); whether the condition held while the program ran.
  bool WaitWhileRunning(const std::function<bool()>& condition);
  // The exit status, 128 + the signal when a signal ended the run.
  int Wait();
  bool Ended() const { return ended_; }

  std::string Output() const;
  std::string Errors() const;
  // What strace saw of the slowed calls so far.
  std::string Trace() const;

 private:
  BackgroundOptions options_;
  sim::ScratchDirectory files_;  // the run's output, apart from the log's folder
  pid_t pid_ = -1;
  int input_ = -1;
  int status_ = -1;
  bool ended_ = false;
  bool traced_ = false;
  mutable pid_t program_ = 0;  // the traced program, once found
};

// Whether strace can slow a program on this machine.
bool StraceWorks();

// The names in a folder that begin with ".lopshear-" (the new logs of runs
// that have not put them in place).
std::vector<std::string> HiddenFiles(const std::string& folder);
// Whether a process has the file at path open.
bool HoldsOpen(pid_t pid, const std::string& path);
// The first child process of a process; 0 when it has none.
pid_t ChildOf(pid_t parent);

}  // namespace lopshear::e2e
