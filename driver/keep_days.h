// The cut-off of --keep-days: today's local date less a number of days.
#pragma once

#include <string>

#include "trim/date_order.h"

namespace lopshear::driver {

// The date the given days before a day, as the prompt takes it: MM-DD-YY,
// or MM-DD-YYYY for a year outside 1980-2079, which two digits would name
// a century off.
std::string DaysBefore(const trim::CalendarDate& day, int days);

// A date as the prompt takes it and the program shows it: MM-DD-YY, or
// MM-DD-YYYY for a year outside 1980-2079.
std::string DateText(const trim::CalendarDate& date);

// Today on the host's local calendar.
trim::CalendarDate LocalToday();

}  // namespace lopshear::driver
