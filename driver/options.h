// The command line's options. An argument that holds no backslash and
// begins with "-" is an option (a log path always holds a backslash, so
// none is taken for one): the long ones, and -h and -V for --help and
// --version; any other is a usage error. Every other argument, and every
// one after "--", is part of the log path.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "trim/date_order.h"

namespace lopshear::driver {

// The most days --keep-days goes back: a hundred years.
inline constexpr int kMostKeepDays = 36500;

struct Options {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::string error;                  // kUsageError: what was wrong, one line
  std::optional<std::string> before;  // --before: the answer to the prompt
  std::optional<int> keep_days;       // --keep-days
  bool dry_run = false;               // --dry-run
  bool verbose = false;               // --verbose
  // The arguments that are no options, joined by blanks and ended by a
  // carriage return, as a command tail; none when the command line held no
  // option (the run then takes the process's own command tail).
  std::optional<std::string> command_tail;
};

// Reads the arguments after the program's name, from left to right; --help
// and --version act at once, the first mistake is the usage error. More
// than one log path is one too: a run trims one log. today: the date that
// no --before date may lie after; terms: the host's, for the usage errors.
Options ParseOptions(const std::vector<std::string>& arguments, const trim::CalendarDate& today,
                     const platform::HostTerms& terms);

// Plain text for standard output and standard error, LF line ends. The
// help names the host's own settings.
std::string HelpText(const platform::HostTerms& terms);
std::string VersionText();
std::string UsageErrorText(const std::string& error);

}  // namespace lopshear::driver
