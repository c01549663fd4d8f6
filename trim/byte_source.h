// Where an input text file takes its bytes from when another part of the
// program reads the disk file for it (the byte check reads the backup and
// hands the trim each piece it read).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_buffer.h"

namespace lopshear::trim {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Puts the file's next bytes, at most count (no more than buffer holds),
  // at buffer's start and returns how many: 0 at the end. The source may
  // exchange the buffer's storage for its own, at least as large. It never
  // ends the run; a source that cannot give more (a failed read, a reason
  // of its own) gives 0 from then on and tells its owner why.
  virtual std::size_t ReadNext(platform::ByteBuffer& buffer, std::size_t count) = 0;
};

}  // namespace lopshear::trim
