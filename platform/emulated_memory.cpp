/*
 * Grants any request up to and including the fixed limit, and answers a larger one with that
 * limit; no state is kept.
 */
#include "platform/emulated_memory.h"

#include "platform/dos.h"

namespace lopshear::platform {

int ResizeEmulatedMemory(std::uint32_t paragraphs, std::uint32_t& largest) {
  if (paragraphs > kEmulatedFreeParagraphs) {
    largest = kEmulatedFreeParagraphs;
    return dos_error::kInsufficientMemory;
  }
  largest = paragraphs;
  return dos_error::kNone;
}

}  // namespace lopshear::platform
