// Log paths and commands as the operator gives them to the host's shell,
// in the host's own terms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace lopshear::driver {

// A DOS path as the shell must be given it to keep its backslashes.
std::string ShellPath(const platform::HostTerms& terms, std::string_view dos_path);

// The example log path, as the shell takes it.
std::string ShellExamplePath(const platform::HostTerms& terms);

// DOS paths for the shell, separated by blanks.
std::string ShellPaths(const platform::HostTerms& terms, const std::vector<std::string>& dos_paths);

// The shell command that runs the program once for each log of the list
// (the paths as the shell takes them).
std::string EachLogCommand(const platform::HostTerms& terms, std::string_view logs);

}  // namespace lopshear::driver
