// The Windows host's terms for the program's help and remedies: cmd takes
// a DOS path as it is, the drives are Windows's own, and the interpreter is
// the one COMSPEC names as Windows sets it. Plain texts, so that the tests
// of the remedies can use them on any host.
#pragma once

#include "platform/machine.h"

namespace lopshear::windows {

inline platform::HostTerms WindowsTerms() {
  platform::HostTerms terms;
  terms.example_path = "C:\\PCB\\MAIN\\CALLER";
  terms.each_log_command = "for %L in (LOGS) do lopshear %L";
  terms.file_size_limit = "the file-size limit";
  terms.unreadable_copy_advice = "as its access list has it; let this user read it";
  terms.help_environment = {
      "  COMSPEC   the command interpreter that makes the backup copy",
      "            (default: cmd.exe, as Windows sets it)",
      "  COPYCMD   the options of COPY (default: /Y, so that COPY replaces",
      "            an old CALLER.BAK without asking)",
  };
  return terms;
}

}  // namespace lopshear::windows
