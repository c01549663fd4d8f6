// Which terminal is the run's screen and keyboard: the controlling terminal
// of this process's session or, for a process that has none while its
// standard streams are still on a terminal (a command started as another
// user in a session of its own), that terminal. Not merely some terminal.
#pragma once

namespace lopshear::posix {

// Whether a descriptor is that terminal.
bool IsControllingTerminal(int fd);

// A descriptor of the run's own for that terminal, for reading and
// writing: /dev/tty, else a copy of the first standard stream that is on a
// terminal and open for both; -1 when there is neither.
int OpenConsoleTerminal();

}  // namespace lopshear::posix
