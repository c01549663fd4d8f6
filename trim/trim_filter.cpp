#include "trim/trim_filter.h"

#include <vector>

#include "trim/read_number.h"

namespace lopshear::trim {

namespace {

bool IsDateLineHead(std::string_view head) {
  const bool not_stars = head != "**";
  const NumberReading reading = ReadNumber(head);
  return not_stars && !reading.type_mismatch && reading.value > 0;
}

// The answer depends on the head alone, at most two bytes: it is worked out
// once for every head, and each line looks it up. Index: the empty head 0,
// one byte b at 1 + b, two bytes a, b at 257 + 256 a + b.
class DateLineHeads {
 public:
  DateLineHeads() : date_line_(257 + 256 * 256) {
    std::string head;
    date_line_[0] = IsDateLineHead(head);
    for (int a = 0; a < 256; ++a) {
      head.assign(1, static_cast<char>(a));
      date_line_[1 + a] = IsDateLineHead(head);
      head.push_back(0);
      for (int b = 0; b < 256; ++b) {
        head[1] = static_cast<char>(b);
        date_line_[257 + 256 * a + b] = IsDateLineHead(head);
      }
    }
  }

  bool Lookup(std::string_view head) const {
    const auto byte = [&head](std::size_t i) { return static_cast<unsigned char>(head[i]); };
    if (head.empty()) return date_line_[0];
    if (head.size() == 1) return date_line_[1 + byte(0)];
    return date_line_[257 + 256 * byte(0) + byte(1)];
  }

 private:
  std::vector<bool> date_line_;
};

}  // namespace

std::string_view LineHead(std::string_view line) { return line.substr(0, 2); }

bool IsDateLine(std::string_view line) {
  static const DateLineHeads heads;
  return heads.Lookup(LineHead(line));
}

TrimFilter::TrimFilter(std::string_view cutoff_text)
    : cutoff_text_(cutoff_text), cutoff_date_(LeadingCutoffDate(cutoff_text)) {}

bool TrimFilter::Admit(std::string_view line) {
  if (IsDateLine(line)) keep_ = DateOrder(line, cutoff_text_, cutoff_date_) != Order::kBefore;
  return keep_;
}

}  // namespace lopshear::trim
