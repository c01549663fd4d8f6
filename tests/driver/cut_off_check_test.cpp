// Whether a given cut-off keeps any entry, by the trim's own rules, and
// which date line is told as the newest.
#include "driver/cut_off_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lopshear::driver {
namespace {

TEST(EntriesKept, TheTrimsRulesDecide) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool drops_every_entry;
    std::string newest;
  };
  // Real dates compare by year first, so 12-31-92 lies before the cut-off 01-06-93. Other heads
  // compare as text: " 7 b" sorts before it because a blank precedes "0", while "1" sorts after it
  // and counts as kept. Without any date line nothing is dropped, so the answer is false.
  const Case cases[] = {
      {"no date lines", {"**********", "  Node 1", "-1", "%x", ""}, false, ""},
      {"a date of an earlier year in a later month", {"**", "12-31-92 (10:15) A"}, true,
       "12-31-92 (10:15) A"},
      {"the cut-off's own day is kept", {"12-31-92 A", "01-06-93 B"}, false, ""},
      {"an entry after the cut-off", {"01-07-93 A", "01-01-93 B"}, false, ""},
      {"trailing blanks are not part of the line", {"01-05-93 (10:00) A    "}, true,
       "01-05-93 (10:00) A"},
      {"the latest date, not the last line", {"01-04-93 A", "01-05-93 B", "01-03-93 C"}, true,
       "01-05-93 B"},
      {"the first of equal dates", {"01-05-93 A", "01-05-93 B"}, true, "01-05-93 A"},
      {"a head that reads as a number, before in the text order", {" 5 a", " 7 b", " 6 c"}, true,
       " 7 b"},
      {"a dated line goes before one of the text order", {" 7 b", "01-02-93 A", " 8 c"}, true,
       "01-02-93 A"},
      {"a number after in the text order is kept", {"12-31-92 A", "1"}, false, ""},
  };
  for (const Case& c : cases) {
    // The object gathers its state line by line, so each case needs a new one, and the order of
    // lines matters: of equal dates the first taken stays the newest.
    EntriesKept kept("01-06-93");
    for (const std::string& line : c.lines) kept.Take(line);
    EXPECT_EQ(kept.DropsEveryEntry(), c.drops_every_entry) << c.name;
    // The newest line is compared only when every entry would go; the empty strings in the other
    // cases are placeholders.
    if (c.drops_every_entry) {
      EXPECT_EQ(kept.NewestDateLine(), c.newest) << c.name;
    }
  }
}

}  // namespace
}  // namespace lopshear::driver
