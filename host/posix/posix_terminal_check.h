// Whether a descriptor is the controlling terminal of this process's
// session (the screen and keyboard), not merely some terminal.
#pragma once

namespace lopshear::posix {

bool IsControllingTerminal(int fd);

}  // namespace lopshear::posix
