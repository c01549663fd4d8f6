/*
 * Works out a date some days back by turning the calendar day into a running day count,
 * subtracting there and turning the result back into text. The local clock supplies today.
 */
#include "driver/keep_days.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace lopshear::driver {

namespace {

constexpr int kFirstTwoDigitYear = 1980;
constexpr int kLastTwoDigitYear = 2079;

}  // namespace

std::string DateText(const trim::CalendarDate& date) {
  // 1999 becomes "99" and 2005 becomes "05", while 1979 and 2080 keep four digits.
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
  // Subtracting on the day count takes care of month ends, year ends and leap days: 1 March 2024
  // less 1 day is 29 February.
  const year_month_day cut{sys_days{from} - std::chrono::days{days}};
  return DateText(trim::CalendarDate{static_cast<int>(cut.year()),
                                     static_cast<int>(static_cast<unsigned>(cut.month())),
                                     static_cast<int>(static_cast<unsigned>(cut.day()))});
}

trim::CalendarDate LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (const std::tm* converted = std::localtime(&now)) local = *converted;
  // std::tm counts years from 1900 and months from 0, but days from 1.
  return trim::CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace lopshear::driver
