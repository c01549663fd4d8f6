// The bytes that the reading rules of text files give a meaning.
#pragma once

#include <cstdint>

namespace lopshear::trim {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kNul = 0;
// Ctrl-Z ends the readable data of an input disk file.
constexpr std::uint8_t kEndMark = 26;

}  // namespace lopshear::trim
