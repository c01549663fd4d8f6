#include "trim/trim_filter.h"

#include "trim/read_number.h"

namespace lopshear::trim {

std::string_view LineHead(std::string_view line) { return line.substr(0, 2); }

bool IsDateLine(std::string_view line) {
  const std::string_view head = LineHead(line);
  const bool not_stars = head != "**";
  const NumberReading reading = ReadNumber(head);
  return not_stars && !reading.type_mismatch && reading.value > 0;
}

TrimFilter::TrimFilter(std::string_view cutoff_text)
    : cutoff_text_(cutoff_text), cutoff_date_(LeadingCutoffDate(cutoff_text)) {}

bool TrimFilter::Admit(std::string_view line) {
  if (IsDateLine(line)) keep_ = DateOrder(line, cutoff_text_, cutoff_date_) != Order::kBefore;
  return keep_;
}

}  // namespace lopshear::trim
