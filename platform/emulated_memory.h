// The memory a DOS program sees, emulated alike on every host: a data area
// of 64 KiB and a memory block that behaves as on a PC with conventional
// memory free, so that the start-up's request for all of it is refused with
// the largest size that could be had, and every smaller request is granted.
#pragma once

#include <cstdint>

namespace lopshear::platform {

constexpr std::uint32_t kEmulatedDataAreaBytes = 64 * 1024;
constexpr std::uint32_t kEmulatedFreeParagraphs = 0x9000;

// DOS's resize of the program's memory block: 0, or 8 (insufficient
// memory) with largest the most paragraphs that could be had.
int ResizeEmulatedMemory(std::uint32_t paragraphs, std::uint32_t& largest);

}  // namespace lopshear::platform
