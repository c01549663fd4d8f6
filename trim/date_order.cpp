#include "trim/date_order.h"

namespace lopshear::trim {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a field of min_digits to max_digits digits at position, followed by
// a byte that is no digit (or the end). Moves position past it.
std::optional<int> ReadField(std::string_view text, std::size_t& position,
                             std::size_t min_digits, std::size_t max_digits) {
  std::size_t count = 0;
  int value = 0;
  while (position + count < text.size() && IsDigit(text[position + count])) {
    if (count == max_digits) return std::nullopt;  // runs on into a further digit
    value = value * 10 + (text[position + count] - '0');
    ++count;
  }
  if (count < min_digits) return std::nullopt;
  position += count;
  return value;
}

bool ReadDash(std::string_view text, std::size_t& position) {
  if (position >= text.size() || text[position] != '-') return false;
  ++position;
  return true;
}

// The number of digits decides, not the value: 80 in two digits is 1980 and 79 is 2079, while 0093
// stays the year 93.
int FullYear(int year, std::size_t digits) {
  if (digits == 4) return year;
  return year >= 80 ? 1900 + year : 2000 + year;
}

// Field by field: the exact rules. The trimming filter reads the board's own
// form quicker (ShortFormDateKey) and comes here for every other line.
std::optional<CalendarDate> LeadingDate(std::string_view text, std::size_t min_digits) {
  std::size_t position = 0;
  const auto month = ReadField(text, position, min_digits, 2);
  if (!month || *month < 1 || *month > 12 || !ReadDash(text, position)) return std::nullopt;
  const auto day = ReadField(text, position, min_digits, 2);
  if (!day || *day < 1 || *day > 31 || !ReadDash(text, position)) return std::nullopt;
  const std::size_t year_start = position;
  const auto year = ReadField(text, position, 2, 4);
  const std::size_t year_digits = position - year_start;
  if (!year || year_digits == 3) return std::nullopt;
  return CalendarDate{FullYear(*year, year_digits), *month, *day};
}

// The comparison follows the order of CalendarDate's members, so year must stay before month and
// month before day.
Order CompareDates(const CalendarDate& a, const CalendarDate& b) {
  if (a < b) return Order::kBefore;
  if (a > b) return Order::kAfter;
  return Order::kEqual;
}

}  // namespace

// A line needs two digits for month and day: 1-5-93 is a date as a cut-off but not as a line.
std::optional<CalendarDate> LeadingLineDate(std::string_view text) { return LeadingDate(text, 2); }

std::optional<CalendarDate> LeadingCutoffDate(std::string_view text) {
  return LeadingDate(text, 1);
}

Order DateOrder(std::string_view line, std::string_view cutoff_text,
                const std::optional<CalendarDate>& cutoff_date) {
  // Comparing as dates matters across years: 12-31-92 is before 01-01-93 as a date, but after it
  // as text.
  if (cutoff_date) {
    if (const auto line_date = LeadingLineDate(line)) return CompareDates(*line_date, *cutoff_date);
  }
  return CompareText(line, cutoff_text);
}

Order DateOrder(std::string_view line, std::string_view cutoff_text) {
  return DateOrder(line, cutoff_text, LeadingCutoffDate(cutoff_text));
}

}  // namespace lopshear::trim
