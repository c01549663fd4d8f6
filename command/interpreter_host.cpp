/*
 * Supplies the default copy loop and access step for hosts that do not override them; FileCopy
 * calls GiveAccessOf before CopyData.
 */
#include "command/interpreter_host.h"

#include <vector>

namespace lopshear::command {

int InterpreterHost::CopyData(platform::Handle from, platform::Handle to, std::uint64_t& done) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::vector<char> buffer(kBlock);
  platform::Files& services = files();
  done = 0;
  for (;;) {
    std::size_t read = 0;
    if (const int error = services.Read(from, buffer.data(), buffer.size(), read)) return error;
    // An empty source ends here at once, with done at 0.
    if (read == 0) return platform::dos_error::kNone;
    std::size_t written = 0;
    if (const int error = services.Write(to, buffer.data(), read, written)) return error;
    // Counted before the short-write test, so done includes the part that fitted: 1000 of 65536
    // bytes written adds 1000.
    done += written;
    // A write that falls short is a full disk, as under DOS.
    if (written < read) return platform::dos_error::kDiskFull;
  }
}

int InterpreterHost::GiveAccessOf(platform::Handle from, platform::Handle to) {
  static_cast<void>(from);
  static_cast<void>(to);
  return platform::dos_error::kNone;
}

}  // namespace lopshear::command
