/*
 * Words the figures of a finished trim as one line without a line end: Entries phrases each count,
 * WithThousands groups its digits, and CutOffPart adds the cut-off.
 */
#include "driver/verbose_line.h"

#include "driver/keep_days.h"
#include "trim/date_order.h"

namespace lopshear::driver {

namespace {

std::string Entries(const trim::LineCount& count) {
  const std::string bytes = WithThousands(count.bytes) + (count.bytes == 1 ? " byte" : " bytes");
  return WithThousands(count.entries) + (count.entries == 1 ? " entry" : " entries") + " (" +
         bytes + ")";
}

// A readable date is shown in DateText's form. Text that is not blank but yields no date is quoted
// as it was typed.
std::string CutOffPart(std::string_view cutoff_text) {
  const std::optional<trim::CalendarDate> date = trim::LeadingCutoffDate(cutoff_text);
  if (date) return " before " + DateText(*date);
  if (cutoff_text.find_first_not_of(' ') == std::string_view::npos) return "; no cut-off given";
  return " before '" + std::string(cutoff_text) + "'";
}

}  // namespace

std::string WithThousands(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: in 24010 three are left at i
    // = 2, giving 24,010. The test on i keeps 305 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string VerboseLine(const trim::CutOffFigures& figures, std::string_view cutoff_text) {
  return "lopshear: kept " + Entries(figures.kept) + ", dropped " + Entries(figures.dropped) +
         CutOffPart(cutoff_text);
}

}  // namespace lopshear::driver
