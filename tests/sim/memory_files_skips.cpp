// MemoryFiles' search for a byte, where it is offered: the position moves
// to the byte found, or to the file's end.
#include <algorithm>

#include "tests/sim/memory_files.h"

namespace lopshear::sim {

namespace dos_error = platform::dos_error;

int MemoryFiles::SkipToByte(platform::Handle handle, std::uint8_t value, std::uint64_t& skipped) {
  skipped = 0;
  if (!offers_skips_) return Files::SkipToByte(handle, value, skipped);
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return Fail(dos_error::kInvalidHandle);
  OpenFile& file = open->second;
  if (file.device || !file.can_read) return Fail(dos_error::kInvalidFunction);
  const std::string& content = files_.at(file.key).content;
  const std::size_t from = std::min(file.position, content.size());
  const std::size_t found = content.find(static_cast<char>(value), from);
  const std::size_t to = found == std::string::npos ? content.size() : found;
  skipped = to - from;
  file.position = to;
  return dos_error::kNone;
}

}  // namespace lopshear::sim
