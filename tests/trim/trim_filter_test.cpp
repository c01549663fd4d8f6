#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trim/trim_filter.h"

namespace lopshear::trim {
namespace {

struct LineCase {
  const char* line;
  bool kept;
};

// Whether a single date line, after a line that set copying, is kept.
bool Kept(const std::string& cutoff, const std::string& line) {
  TrimFilter filter(cutoff);
  return filter.Admit(line);
}

TEST(TrimFilterTest, DateLinesCompareAsDatesWithTheCutoff) {
  const std::vector<LineCase> cases = {
      {"12-31-92 (19:16) JUDY MARKHAM", false},  // December of the year before
      {"03-01-94 (12:17) ANNE LITCHFIELD", true},  // an earlier month of a later year
      {"05-02-92", false},
      {"04-12-93", false},
      {"04-13-93", true},  // equal dates keep the entry
      {"04-13-93 (14:02) RAY ZWICK", true},
      {"04-14-93", true},
      {"01-01-00 (00:01) NEW CENTURY", true},
      {"12-31-79", true},  // 2079
      {"01-01-80", false},  // 1980
      {"04-13-1993", true},
      {"04-12-1993 (23:59)", false},
      {"04-13-2001", true},
  };
  // A cut-off without leading zeros or with a four-digit year is the same date.
  for (const char* cutoff : {"04-13-93", "4-13-93", "04-13-1993"}) {
    for (const LineCase& c : cases) {
      EXPECT_EQ(Kept(cutoff, c.line), c.kept) << "cut-off " << cutoff << ", line " << c.line;
    }
  }
}

// The centuries of two-digit years against cut-offs of both year forms.
TEST(TrimFilterTest, DatesAcrossTheCenturyBoundary) {
  struct Case {
    const char* cutoff;
    const char* line;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"01-01-00", "12-31-99", false},  // 1999
      {"01-01-00", "01-01-00", true},
      {"01-01-00", "12-31-79", true},  // 2079
      {"01-01-00", "01-01-80", false},  // 1980
      {"12-31-1999", "12-30-99", false},
      {"12-31-1999", "12-31-99", true},
      {"12-31-1999", "01-01-00", true},
      {"1-1-80", "12-31-79", true},
      {"1-1-80", "01-01-80", true},
      {"1-1-80", "12-31-99", true},
      {"12-31-79", "12-30-79", false},
      {"12-31-79", "12-31-2079", true},
      {"12-31-79", "12-30-2079", false},
      {"12-31-79", "01-01-2080", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Kept(c.cutoff, c.line), c.kept) << "cut-off " << c.cutoff << ", line " << c.line;
  }
}

// The filter reads lines of the board's form on its own quick way; on every
// pair of these cut-offs and lines it decides as the field by field reading
// and the text order do.
TEST(TrimFilterTest, DecidesAsTheExactRules) {
  const std::vector<std::string> cutoffs = {
      "04-13-93", "4-13-93",  "04-13-1993", "4-3-93",   "12-31-99", "01-01-00", "1-1-80",
      "12-31-79", "02-29-2000", "04-13-93 and later", "04-13-9", "13-01-93", "04-13-935", "",
      "ABC",      "0",
  };
  const std::vector<std::string> lines = {
      "04-13-93",  "04-13-93 (14:02) CALLER", "04-12-93", "04-14-93", "03-01-94", "12-31-92",
      "00-13-93",  "13-01-93", "12-00-93", "12-32-93", "01-31-93", "12-01-93", "12-31-79",
      "01-01-80",  "01-01-00", "12-31-99", "04-13-1993", "04-13-2093", "04-13-931",
      "04-13-9",   "04-13-",   "04-13",    "1",        "04-13-93/", "04-13-93:", "4-13-93",
      "04/13/93",  " 5",       "+5",       "99-99-99", "02-29-00", "02-29-2000 (00:00)",
  };
  for (const std::string& cutoff : cutoffs) {
    for (const std::string& line : lines) {
      const bool exact = !IsDateLine(line) || DateOrder(line, cutoff) != Order::kBefore;
      EXPECT_EQ(Kept(cutoff, line), exact) << "cut-off " << cutoff << ", line " << line;
    }
  }
}

TEST(TrimFilterTest, TextOrderWhereNoDatePairIsInvolved) {
  struct Case {
    const char* cutoff;
    const char* line;
    bool kept;
  };
  const std::vector<Case> cases = {
      // Date lines that do not begin with a date: the text order.
      {"04-13-93", "13-01-93 (month 13)", true},
      {"04-13-93", "01-00-94 (day 00)", false},
      {"04-13-93", "05-01-921", true},  // the year runs on: no date, '5' after '4'
      {"04-13-93", "4-01-93", true},    // single digits only in the cut-off
      {"04-13-93", "04-32-93", true},
      {"04-13-93", " 5 indented number", false},
      {"04-13-93", ".5", false},
      {"04-13-93", "+5", false},
      {"04-13-93", "1", true},
      // Cut-offs that are no date: the text order for every line.
      {"04-13-9", "12-01-92", true},
      {"04-13-9", "04-12-99", false},
      {"04-13-935", "04-13-93", false},
      {"13-01-93", "12-31-99", false},
      {"ABC", "04-13-93", false},
      {"", "01-01-80", true},
      {"", " 1", true},
      // A cut-off date followed by more text is still a date.
      {"04-13-93 and later", "04-13-93", true},
      {"4-3-93", "04-02-93", false},
      {"4-3-93", "04-03-93", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Kept(c.cutoff, c.line), c.kept) << "cut-off " << c.cutoff << ", line " << c.line;
  }
}

TEST(TrimFilterTest, DateLines) {
  const std::vector<LineCase> cases = {
      {"04-13-93 (14:02) JOHN", true},
      {"1", true},
      {" 5", true},
      {".5 point", true},
      {"+5 plus", true},
      {"&7", true},
      {"**************************************************************", false},
      {"*1", false},
      {"  Node 1   2400 bps   Security 10", false},
      {"(U) Uploaded", false},
      {"-5 minus", false},
      {"00 zeros", false},
      {"0A", false},
      {"", false},
      {"%PERCENT", false},  // refuses to be a number: no date line
      {" %", false},
      {"E%", false},
  };
  for (const LineCase& c : cases) EXPECT_EQ(IsDateLine(c.line), c.kept) << c.line;
}

// Each date line sets the keep flag afresh; every other line follows it.
TEST(TrimFilterTest, KeepFlagAcrossEntries) {
  const std::vector<LineCase> log = {
      {"BEFORE ANY ENTRY", true},
      {"******************************", true},
      {"12-31-92 (19:16) OLD CALLER", false},
      {"  Node 1   2400 bps", false},
      {"%carried along with its entry", false},
      {"******************************", false},
      {"04-13-93 (10:00) NEW CALLER", true},
      {"  Node 2   LOCAL bps", true},
      {"%also carried along", true},
      {"******************************", true},
      {"03-01-93 (09:00) OLDER CALLER", false},
      {"", false},
      {"**", false},
      {"05-01-93", true},
      {"", true},
  };
  TrimFilter filter("04-13-93");
  for (const LineCase& c : log) {
    EXPECT_EQ(filter.Admit(c.line), c.kept) << c.line;
    EXPECT_EQ(filter.keeping(), c.kept) << c.line;
  }
}

TEST(TrimFilterTest, LinesBeforeTheFirstDateLineStayWhenEveryEntryGoes) {
  TrimFilter filter("12-31-2099");
  EXPECT_TRUE(filter.Admit("HEADER"));
  EXPECT_TRUE(filter.Admit("****"));
  EXPECT_FALSE(filter.Admit("04-13-93 (14:02) JOHN"));
  EXPECT_FALSE(filter.Admit("****"));
  EXPECT_FALSE(filter.Admit("01-01-99"));
}

}  // namespace
}  // namespace lopshear::trim
