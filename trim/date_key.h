// A date packed into one integer that sorts as the date does, and the quick
// reading of the board's own date line form into it.
#pragma once

#include <cstdint>
#include <string_view>

#include "trim/date_order.h"

namespace lopshear::trim {

// year * 10000 + month * 100 + day: with month 1 to 12 and day 1 to 31 the
// integers sort as the dates do. A date's key is never 0 (its day is at
// least 1), so 0 stands for no date.
using DateKey = std::uint32_t;
inline constexpr DateKey kNoDateKey = 0;

constexpr DateKey PackDate(const CalendarDate& date) {
  return static_cast<DateKey>(date.year) * 10000 + static_cast<DateKey>(date.month) * 100 +
         static_cast<DateKey>(date.day);
}

// The key of the date that begins a line in the board's form MM-DD-YY, not
// followed by a further digit: what LeadingLineDate reads from such a line,
// packed. kNoDateKey for every other line, among them a line of that form
// whose month or day is out of range; those are left to LeadingLineDate.
// Inline: the filter asks for every date line.
inline DateKey ShortFormDateKey(std::string_view line) {
  if (line.size() < 8) return kNoDateKey;
  // A byte's distance from '0', as an unsigned value: above 9 for every byte
  // that is no digit, those below '0' included.
  const auto digit = [line](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(line[at])) - unsigned{'0'};
  };
  const bool form = digit(0) <= 9 && digit(1) <= 9 && line[2] == '-' && digit(3) <= 9 &&
                    digit(4) <= 9 && line[5] == '-' && digit(6) <= 9 && digit(7) <= 9 &&
                    (line.size() == 8 || digit(8) > 9);
  if (!form) return kNoDateKey;
  const unsigned month = digit(0) * 10 + digit(1);
  const unsigned day = digit(3) * 10 + digit(4);
  const unsigned year = digit(6) * 10 + digit(7);
  if (month < 1 || month > 12 || day < 1 || day > 31) return kNoDateKey;
  const unsigned full_year = year >= 80 ? 1900 + year : 2000 + year;
  return full_year * 10000 + month * 100 + day;
}

}  // namespace lopshear::trim
