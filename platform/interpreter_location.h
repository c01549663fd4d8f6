// Where the bundled command interpreter lives: the host folder of drive Z:.
#pragma once

#include <string>

namespace lopshear::platform {

// The folder of the running executable (argv0 as a fallback where the
// system cannot tell).
std::string ExecutableDirectory(const char* argv0);

// LOPSHEAR_COMMAND_DIR when it is set; else the first of
// <program_directory>/../libexec/lopshear (installed) and
// <program_directory>/command (build tree) that holds command.com;
// empty when none does.
std::string InterpreterDirectory(const std::string& program_directory);

}  // namespace lopshear::platform
