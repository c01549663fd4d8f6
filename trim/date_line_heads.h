// Whether a line head (its first two bytes at most) begins an entry, worked
// out the first time the head is met and looked up afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lopshear::trim {

// A head that is not "**" and reads as a number greater than 0. A head that
// refuses to be read as a number is no date line's.
bool IsDateLineHead(std::string_view head);

class DateLineHeads {
 public:
  // Inline: the filter asks for every line.
  bool IsDateLine(std::string_view head) {
    std::uint8_t& known = answers_[Index(head)];
    if (known == kUnknown) known = IsDateLineHead(head) ? kDateLine : kOtherLine;
    return known == kDateLine;
  }

 private:
  static constexpr std::uint8_t kUnknown = 0;
  static constexpr std::uint8_t kDateLine = 1;
  static constexpr std::uint8_t kOtherLine = 2;

  // The empty head at 0, one byte b at 1 + b, two bytes a, b at
  // 257 + 256 a + b.
  static std::size_t Index(std::string_view head) {
    const auto byte = [&head](std::size_t i) { return static_cast<unsigned char>(head[i]); };
    if (head.size() >= 2) return 257 + 256 * byte(0) + byte(1);
    if (head.size() == 1) return 1 + byte(0);
    return 0;
  }

  std::array<std::uint8_t, 257 + 256 * 256> answers_{};
};

}  // namespace lopshear::trim
