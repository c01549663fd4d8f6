#include "platform/byte_buffer.h"

#include <cstring>

namespace lopshear::platform {

// The storage is kept while it is large enough; larger storage, not
// cleared first, takes over the bytes held.
void ByteBuffer::resize(std::size_t size) {
  if (size > capacity_) {
    auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    if (size_ > 0) std::memcpy(larger.get(), bytes_.get(), size_);
    bytes_ = std::move(larger);
    capacity_ = size;
  }
  size_ = size;
}

}  // namespace lopshear::platform
