// The reason lines' remedies in the terms of the host the program runs on,
// through whole runs on the simulated machine with the POSIX host's terms
// and with the Windows host's: the program itself names no host setting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run.h"
#include "host/posix/posix_terms.h"
#include "host/windows/windows_terms.h"
#include "tests/sim/copying_interpreter.h"
#include "tests/sim/memory_files.h"
#include "tests/sim/sim_machine.h"

namespace lopshear::driver {
namespace {

// The record ends in CR LF because a log with bare line feeds is refused with status 96, as the
// last case shows. The other cases must reach their own failure first.
const std::string kLog = "01-02-93 (11:00) A CALLER\r\n";

struct Outcome {
  int status = -1;
  std::string reason;  // the one reason line
};

// One unattended run of the log path given as the command tail, the log
// (with the given content) in C:\.
Outcome RunOn(const platform::HostTerms& terms, const std::string& tail,
              const std::string& log = kLog, bool interpreter_there = true) {
  // The machine and the copying interpreter are both handed these files, so they are declared
  // first and destroyed last.
  sim::MemoryFiles files;
  files.AddFile("C:\\CALLER", log);
  sim::SimMachine machine(80, 25, files);
  // With neither stream a console the run is unattended, so the text it can read as an answer is
  // put on stdin beforehand.
  machine.sim_streams().SetStdinConsole(false);
  machine.sim_streams().SetStdoutConsole(false);
  machine.sim_streams().SetStdin("01-01-93\n");
  machine.sim_process().SetTerms(terms);
  machine.sim_process().SetTail(tail);
  // This value comes back word for word in the Windows reason for an interpreter that cannot be
  // started.
  machine.sim_process().SetEnvironment({"COMSPEC=Z:\\COMMAND.COM"});
  if (interpreter_there) {
    machine.sim_process().SetExecuteHandler(sim::CopyingInterpreter(files));
  } else {
    // Whatever it is asked to start, this handler reports file not found, which stands for an
    // interpreter that is not there.
    machine.sim_process().SetExecuteHandler(
        [](const std::string&, const std::string&, const std::vector<std::string>&) {
          return platform::dos_error::kFileNotFound;
        });
  }
  Outcome outcome;
  outcome.status = Run(machine, Options{});
  const std::vector<std::string>& lines = machine.sim_streams().stderr_lines();
  // An ASSERT would not compile in a function that returns a value. The check therefore goes on
  // after a failure, and the next line must not call front() on an empty list.
  EXPECT_EQ(lines.size(), 1u) << tail;
  if (!lines.empty()) outcome.reason = lines.front();
  return outcome;
}

TEST(HostRemedies, EachRemedyNamesTheHostsOwnSettings) {
  struct Case {
    const char* name;
    std::string tail;
    std::string log;
    bool interpreter_there;
    // One status serves both hosts: the terms may change the words of a reason, not the exit
    // status.
    int status;
    std::string posix;
    std::string windows;
  };
  // Each row provokes one failure. C: is the only drive holding a file, so E:\CALLER ends with 53,
  // and a blank inside the tail makes two paths and ends with 64.
  const Case cases[] = {
      {"no backslash", "C:CALLER", kLog, true, 5,
       "needs a backslash, as in 'C:\\PCB\\MAIN\\CALLER'; quote the path, so that the shell keeps "
       "its backslashes",
       "needs a backslash, as in C:\\PCB\\MAIN\\CALLER"},
      {"a host path", "/srv/bbs/CALLER", kLog, true, 5,
       "it is a DOS path: host folders are drives, see LOPSHEAR_DRIVES",
       "it is a DOS path, with backslashes"},
      {"no bundled interpreter", "C:\\CALLER", kLog, false, 5,
       "the bundled interpreter is not in its folder, see LOPSHEAR_COMMAND_DIR",
       "COMSPEC names 'Z:\\COMMAND.COM', which cannot be started; check COMSPEC"},
      {"a drive that is not there", "E:\\CALLER", kLog, true, 53,
       "drive E: is not mapped, see LOPSHEAR_DRIVES", "drive E: does not exist on this machine"},
      {"two logs in one argument", "C:\\CALLER C:\\OTHER", kLog, true, 64,
       "as in: for log in ...; do lopshear \"$log\"; done",
       "as in: for %L in (...) do lopshear %L"},
      {"bare line feeds", "C:\\CALLER", "01-02-93 (11:00) A CALLER\n", true, 96,
       "convert the line ends, for example with unix2dos", "convert the line ends to CR LF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome posix = RunOn(posix::PosixTerms(), c.tail, c.log, c.interpreter_there);
    EXPECT_EQ(posix.status, c.status);
    EXPECT_NE(posix.reason.find(c.posix), std::string::npos) << posix.reason;

    const Outcome windows = RunOn(windows::WindowsTerms(), c.tail, c.log, c.interpreter_there);
    EXPECT_EQ(windows.status, c.status);
    EXPECT_NE(windows.reason.find(c.windows), std::string::npos) << windows.reason;
    // Finding the Windows text does not prove that the POSIX advice is gone, so its telltale words
    // are looked for in each Windows reason too.
    for (const char* posix_only : {"LOPSHEAR_", "unix2dos", "$log", "quote the path"})
      EXPECT_EQ(windows.reason.find(posix_only), std::string::npos) << windows.reason;
  }
}

}  // namespace
}  // namespace lopshear::driver
