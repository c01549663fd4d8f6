// The date at the start of a log line and of the cut-off text: the common
// MM-DD-YY form and every form next to it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "trim/date_order.h"

namespace lopshear::trim {
namespace {

// Each text goes through both readers because they part on just two rows: a cutoff may have a
// one-digit month or day, a log line may not.
TEST(LineDateTest, TheFormsOfADateLine) {
  struct Case {
    std::string text;
    std::optional<CalendarDate> line_date;
    std::optional<CalendarDate> cutoff_date;
  };
  const CalendarDate april_13{1993, 4, 13};
  // The year is two digits or four, so 93 and 1993 agree while 9, 931 and 93123 are refused. Two
  // digits from 80 up fall in the 1900s and lower ones in the 2000s: 80 gives 1980, 79 gives 2079.
  // A letter or a blank after the year does no harm.
  const std::vector<Case> cases = {
      {"04-13-93", april_13, april_13},
      {"04-13-93 (14:02) A CALLER", april_13, april_13},
      {"04-13-93x", april_13, april_13},
      {"04-13-1993 (14:02)", april_13, april_13},
      {"04-13-931", std::nullopt, std::nullopt},
      {"04-13-93123", std::nullopt, std::nullopt},
      {"04-13-9", std::nullopt, std::nullopt},
      {"04-13-", std::nullopt, std::nullopt},
      {"4-13-93", std::nullopt, april_13},
      {"04-3-93", std::nullopt, CalendarDate{1993, 4, 3}},
      {"13-01-93", std::nullopt, std::nullopt},
      {"00-01-93", std::nullopt, std::nullopt},
      {"12-00-93", std::nullopt, std::nullopt},
      {"12-32-93", std::nullopt, std::nullopt},
      {"12-31-93", CalendarDate{1993, 12, 31}, CalendarDate{1993, 12, 31}},
      {"01-01-79", CalendarDate{2079, 1, 1}, CalendarDate{2079, 1, 1}},
      {"01-01-80", CalendarDate{1980, 1, 1}, CalendarDate{1980, 1, 1}},
      {"01-01-00", CalendarDate{2000, 1, 1}, CalendarDate{2000, 1, 1}},
      {"04/13/93", std::nullopt, std::nullopt},
      {"04-13 93", std::nullopt, std::nullopt},
      {"004-13-93", std::nullopt, std::nullopt},
      {" 04-13-93", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The rows share the two checks below, so a failure has to name its text.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LeadingLineDate(c.text), c.line_date);
    EXPECT_EQ(LeadingCutoffDate(c.text), c.cutoff_date);
  }
}

}  // namespace
}  // namespace lopshear::trim
