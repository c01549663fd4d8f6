// How many processors this process may run on: those of its affinity mask
// where the system tells them, else all that are online.
#pragma once

namespace lopshear::posix {

unsigned UsableProcessors();

}  // namespace lopshear::posix
