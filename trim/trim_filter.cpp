#include "trim/trim_filter.h"

#include <array>
#include <cstdint>

#include "trim/read_number.h"

namespace lopshear::trim {

namespace {

bool IsDateLineHead(std::string_view head) {
  const bool not_stars = head != "**";
  const NumberReading reading = ReadNumber(head);
  return not_stars && !reading.type_mismatch && reading.value > 0;
}

// The answer depends on the head alone, at most two bytes: it is worked out
// the first time a head is met and looked up afterwards. Index: the empty
// head 0, one byte b at 1 + b, two bytes a, b at 257 + 256 a + b.
class DateLineHeads {
 public:
  bool Lookup(std::string_view head) {
    const auto byte = [&head](std::size_t i) { return static_cast<unsigned char>(head[i]); };
    std::size_t index = 0;
    if (head.size() == 2) index = 257 + 256 * byte(0) + byte(1);
    else if (head.size() == 1) index = 1 + byte(0);
    std::uint8_t& known = answers_[index];
    if (known == kUnknown) known = IsDateLineHead(head) ? kDateLine : kOtherLine;
    return known == kDateLine;
  }

 private:
  static constexpr std::uint8_t kUnknown = 0;
  static constexpr std::uint8_t kDateLine = 1;
  static constexpr std::uint8_t kOtherLine = 2;
  std::array<std::uint8_t, 257 + 256 * 256> answers_{};
};

// Zero-initialised before the program starts, so no call checks that it
// exists.
DateLineHeads date_line_heads;

}  // namespace

std::string_view LineHead(std::string_view line) { return line.substr(0, 2); }

bool IsDateLine(std::string_view line) { return date_line_heads.Lookup(LineHead(line)); }

TrimFilter::TrimFilter(std::string_view cutoff_text)
    : cutoff_text_(cutoff_text), cutoff_date_(LeadingCutoffDate(cutoff_text)) {}

bool TrimFilter::KeepsEntry(std::string_view date_line) const {
  return DateOrder(date_line, cutoff_text_, cutoff_date_) != Order::kBefore;
}

}  // namespace lopshear::trim
