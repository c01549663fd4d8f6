// The host write, fsync, close and free-space calls of PosixFiles, which
// tests replace to make a disk full or a late write fail.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace lopshear::posix {

struct PosixFileCalls {
  using WriteCall = std::function<ssize_t(int fd, const void* buffer, std::size_t count)>;
  using DescriptorCall = std::function<int(int fd)>;
  // The bytes free to this program on the file's file system; nothing when
  // it cannot tell.
  using SpaceCall = std::function<std::optional<std::uint64_t>(int fd)>;

  WriteCall write;
  DescriptorCall sync;
  DescriptorCall close;
  SpaceCall space;

  // The system's own calls.
  static PosixFileCalls System();
};

// A write through the call, begun again when a signal interrupts it.
ssize_t WriteRetrying(const PosixFileCalls::WriteCall& call, int fd, const void* buffer,
                      std::size_t count);

// A read, begun again when a signal interrupts it.
ssize_t ReadRetrying(int fd, void* buffer, std::size_t count);

}  // namespace lopshear::posix
