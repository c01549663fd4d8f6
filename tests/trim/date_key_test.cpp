// The packed date key and the quick reading of the board's date line form:
// the key sorts as the date, and the quick reading takes exactly the lines
// of that form, giving the date the field by field reading gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trim/date_key.h"

namespace lopshear::trim {
namespace {

TEST(DateKeyTest, KeysSortAsTheDates) {
  const std::vector<CalendarDate> ascending = {
      {0, 1, 1},     {1980, 1, 1},  {1993, 4, 13}, {1993, 4, 14}, {1993, 5, 1},
      {1993, 12, 31}, {1994, 1, 1}, {2079, 12, 31}, {9999, 12, 31},
  };
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(PackDate(ascending[i]), PackDate(ascending[i + 1])) << i;
  }
  EXPECT_NE(PackDate(ascending.front()), kNoDateKey);
}

TEST(DateKeyTest, TheBoardsFormAndTheLinesNextToIt) {
  struct Case {
    std::string line;
    DateKey key;
  };
  const std::vector<Case> cases = {
      {"04-13-93", 19930413},  // trailing blanks removed: the date is the whole line
      {"04-13-93 (14:02) A CALLER", 19930413},
      {"04-13-93x", 19930413},
      {"04-13-93/", 19930413},  // the bytes just below '0' and just above '9'
      {"04-13-93:", 19930413},
      {"04-13-93\xB9", 19930413},
      {"01-01-93", 19930101},
      {"12-31-93", 19931231},
      {"01-01-79", 20790101},
      {"12-31-80", 19801231},
      {"01-01-00", 20000101},
      {"12-31-99", 19991231},
      // Out of range: left to the field by field reading.
      {"00-13-93", kNoDateKey},
      {"13-01-93", kNoDateKey},
      {"12-00-93", kNoDateKey},
      {"12-32-93", kNoDateKey},
      {"99-99-99", kNoDateKey},
      // Not the board's form.
      {"04-13-931", kNoDateKey},  // the year runs on into a further digit
      {"04-13-1993", kNoDateKey},
      {"04-13-9", kNoDateKey},
      {"04-13-", kNoDateKey},
      {"1", kNoDateKey},
      {"", kNoDateKey},
      {"4-13-93 ", kNoDateKey},
      {"04-3-93 ", kNoDateKey},
      {"/4-13-93", kNoDateKey},
      {"0:-13-93", kNoDateKey},
      {"04-/3-93", kNoDateKey},
      {"04-1:-93", kNoDateKey},
      {"04-13-/3", kNoDateKey},
      {"04-13-9:", kNoDateKey},
      {"04/13/93", kNoDateKey},
      {"04-13+93", kNoDateKey},
      {"04.13-93", kNoDateKey},
      {" 04-13-93", kNoDateKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ShortFormDateKey(c.line), c.key);
    // Where the quick reading gives a key, it is the exact reading's date.
    if (c.key != kNoDateKey) {
      const std::optional<CalendarDate> date = LeadingLineDate(c.line);
      ASSERT_TRUE(date.has_value());
      EXPECT_EQ(PackDate(*date), c.key);
    }
  }
}

// A line is read no further than its length: the form's bytes past the end
// of a shorter view are not looked at.
TEST(DateKeyTest, ReadsOnlyTheLine) {
  const std::string buffer = "04-13-93 and more";
  EXPECT_EQ(ShortFormDateKey(std::string_view(buffer).substr(0, 7)), kNoDateKey);
  EXPECT_EQ(ShortFormDateKey(std::string_view(buffer).substr(0, 8)), DateKey{19930413});
  const std::string runs_on = "04-13-931";
  EXPECT_EQ(ShortFormDateKey(std::string_view(runs_on).substr(0, 8)), DateKey{19930413});
}

}  // namespace
}  // namespace lopshear::trim
