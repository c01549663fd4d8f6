// The order of a date line against the cut-off text: as calendar dates where
// both begin with a date, in the text order otherwise.
#pragma once

#include <optional>
#include <string_view>

#include "trim/compare_text.h"

namespace lopshear::trim {

struct CalendarDate {
  int year = 0;  // full year: two-digit years 80-99 are 19xx, 00-79 are 20xx
  int month = 0;
  int day = 0;
  auto operator<=>(const CalendarDate&) const = default;
};

// The date MM-DD-YY or MM-DD-YYYY that begins a log line (month 01 to 12,
// day 01 to 31), when the year does not run on into a further digit.
std::optional<CalendarDate> LeadingLineDate(std::string_view text);

// The same for the cut-off text, which may also give month and day with a
// single digit (M-D-YY).
std::optional<CalendarDate> LeadingCutoffDate(std::string_view text);

// Whether a date line sorts before, with or after the cut-off. The cut-off
// date is passed in already read (LeadingCutoffDate), as it is the same for
// every line.
Order DateOrder(std::string_view line, std::string_view cutoff_text,
                const std::optional<CalendarDate>& cutoff_date);

// The same, reading the cut-off date from the cut-off text.
Order DateOrder(std::string_view line, std::string_view cutoff_text);

}  // namespace lopshear::trim
