// A file's bytes read from a handle of its own and handed over piece by
// piece, as the byte check hands the backup to the trim (without the log
// and the comparison); a refused read ends them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/machine.h"
#include "trim/byte_source.h"

namespace lopshear::sim {

class HandleSource : public trim::ByteSource {
 public:
  HandleSource(platform::Files& files, platform::Handle handle) : files_(files), handle_(handle) {}
  std::size_t ReadNext(platform::ByteBuffer& buffer, std::size_t count) override {
    std::size_t done = 0;
    if (files_.Read(handle_, buffer.data(), std::min(count, buffer.size()), done) != 0) return 0;
    return done;
  }

 private:
  platform::Files& files_;
  const platform::Handle handle_;
};

}  // namespace lopshear::sim
