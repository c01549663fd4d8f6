// The POSIX host's terms for the program's help and remedies: a POSIX
// shell keeps backslashes only inside quotes, drives are host folders by
// LOPSHEAR_DRIVES, and Z: is the bundled interpreter's folder. Plain texts,
// so that the tests of the remedies can use them on any host.
#pragma once

#include "platform/machine.h"

namespace lopshear::posix {

inline platform::HostTerms PosixTerms() {
  platform::HostTerms terms;
  terms.path_quote = std::string(1, '\'');
  terms.quoting_advice = "quote the path, so that the shell keeps its backslashes";
  terms.example_path = "C:\\PCB\\MAIN\\CALLER";
  terms.drive_setting = "LOPSHEAR_DRIVES";
  terms.interpreter_folder_setting = "LOPSHEAR_COMMAND_DIR";
  terms.bundled_interpreter = "Z:\\COMMAND.COM";
  terms.each_log_command = "for log in LOGS; do lopshear \"$log\"; done";
  terms.line_end_converter = "unix2dos";
  terms.file_size_limit = "the file-size limit (ulimit -f)";
  terms.unreadable_copy_advice = "as a umask such as 0377 does; let the owner read it (umask 077)";
  terms.help_environment = {
      "  LOPSHEAR_DRIVES       drive letters as host folders, as in C=/srv/bbs;D=/mnt/cd",
      "                        (default: C: is the folder the program starts in)",
      "  LOPSHEAR_COMMAND_DIR  the folder of the bundled command interpreter",
      "  COMSPEC               the DOS path of the command interpreter",
      "                        (default: Z:\\COMMAND.COM, the bundled one)",
      "  NO_COLOR              when set, the screen shows no colours",
      "  TERM                  the terminal's type",
      "  TZ                    the time zone of today's date: --keep-days counts",
      "                        back from it, and no cut-off may lie after it",
      "  LC_ALL, LC_CTYPE, LANG",
      "                        the first one set tells whether the terminal",
      "                        shows and sends UTF-8; dates are MM-DD-YY whatever",
      "                        the locale (LC_TIME is not read)",
  };
  return terms;
}

}  // namespace lopshear::posix
