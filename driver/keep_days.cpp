#include "driver/keep_days.h"

#include <chrono>
#include <cstdio>

namespace lopshear::driver {

namespace {

constexpr int kFirstTwoDigitYear = 1980;
constexpr int kLastTwoDigitYear = 2079;

}  // namespace

std::string DateText(const trim::CalendarDate& date) {
  const bool two_digits = date.year >= kFirstTwoDigitYear && date.year <= kLastTwoDigitYear;
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%0*d", date.month, date.day, two_digits ? 2 : 4,
                two_digits ? date.year % 100 : date.year);
  return text;
}

std::string DaysBefore(const trim::CalendarDate& day, int days) {
  using namespace std::chrono;
  const year_month_day from{year{day.year}, month{static_cast<unsigned>(day.month)},
                            std::chrono::day{static_cast<unsigned>(day.day)}};
  const year_month_day cut{sys_days{from} - std::chrono::days{days}};
  return DateText(trim::CalendarDate{static_cast<int>(cut.year()),
                                     static_cast<int>(static_cast<unsigned>(cut.month())),
                                     static_cast<int>(static_cast<unsigned>(cut.day()))});
}

trim::CalendarDate TrimDate(const platform::CalendarDay& day) {
  return trim::CalendarDate{day.year, day.month, day.day};
}

}  // namespace lopshear::driver
