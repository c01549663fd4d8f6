// A write of bytes to a descriptor whose errors the run does not act on:
// standard output and standard error.
#pragma once

#include <cstddef>

namespace lopshear::posix {

// Writes everything or gives up on the first error. A reader that went away
// would raise SIGPIPE: the signal is held during the write and a pending one
// taken away, so the run goes on.
void WriteIgnoringErrors(int fd, const char* bytes, std::size_t count);

}  // namespace lopshear::posix
