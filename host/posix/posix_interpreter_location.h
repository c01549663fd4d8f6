// Where the bundled command interpreter lives: the host folder of drive Z:.
#pragma once

#include <string>
#include <string_view>

namespace lopshear::posix {

// The folder of the running executable (argv0 as a fallback where the
// system cannot tell).
std::string ExecutableDirectory(const char* argv0);

// The interpreter's folder relative to the program's, from the install
// folders of both: "/usr/bin" and "/usr/libexec" give "../libexec/lopshear".
// Empty when the two have no common root (one absolute, one relative).
std::string InstalledInterpreterDirectory(std::string_view bindir, std::string_view libexecdir);

// LOPSHEAR_COMMAND_DIR when it is set; else the first of
// <program_directory>/<installed> (the installed layout) and
// <program_directory>/command (the build tree) that holds command.com;
// empty when none does. The one-argument form takes the relative folder
// from the install folders the program was configured with.
std::string InterpreterDirectory(const std::string& program_directory, const std::string& installed);
std::string InterpreterDirectory(const std::string& program_directory);

}  // namespace lopshear::posix
