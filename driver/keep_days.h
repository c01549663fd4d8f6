// The cut-off of --keep-days: a day less a number of days.
#pragma once

#include <string>

#include "platform/machine.h"
#include "trim/date_order.h"

namespace lopshear::driver {

// The date the given days before a day, as the prompt takes it: MM-DD-YY,
// or MM-DD-YYYY for a year outside 1980-2079, which two digits would name
// a century off.
std::string DaysBefore(const trim::CalendarDate& day, int days);

// A date as the prompt takes it and the program shows it: MM-DD-YY, or
// MM-DD-YYYY for a year outside 1980-2079.
std::string DateText(const trim::CalendarDate& date);

// A day of the host's calendar as the trim compares dates.
trim::CalendarDate TrimDate(const platform::CalendarDay& day);

}  // namespace lopshear::driver
