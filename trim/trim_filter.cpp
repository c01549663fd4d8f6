#include "trim/trim_filter.h"

namespace lopshear::trim {

namespace {

// Zero-initialised before the program starts, so no call checks that it
// exists.
DateLineHeads date_line_heads;

}  // namespace

bool IsDateLine(std::string_view line) { return date_line_heads.IsDateLine(LineHead(line)); }

TrimFilter::TrimFilter(std::string_view cutoff_text)
    : cutoff_text_(cutoff_text),
      cutoff_date_(LeadingCutoffDate(cutoff_text)),
      cutoff_key_(cutoff_date_ ? PackDate(*cutoff_date_) : kNoDateKey) {}

bool TrimFilter::KeepsEntryByExactRules(std::string_view date_line) const {
  return DateOrder(date_line, cutoff_text_, cutoff_date_) != Order::kBefore;
}

}  // namespace lopshear::trim
