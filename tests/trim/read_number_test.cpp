#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>

#include "trim/read_number.h"

namespace lopshear::trim {
namespace {

enum class Reading { kPositive, kTypeMismatch, kNotPositive };

bool OneToNine(char c) { return c >= '1' && c <= '9'; }
bool OneOf(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

// The table of what a head of up to two bytes reads as, row by row.
Reading TableReading(std::string_view head) {
  using namespace std::string_view_literals;
  const bool two = head.size() == 2;
  const char a = head.empty() ? 0 : head[0];
  const char b = two ? head[1] : 0;
  if (!head.empty() && OneToNine(a)) return Reading::kPositive;
  if (two && OneOf("0.+ \t\n\r"sv, a) && OneToNine(b)) return Reading::kPositive;
  if (two && a == '&' && b >= '1' && b <= '7') return Reading::kPositive;
  if (!head.empty() && a == '%') return Reading::kTypeMismatch;
  if (two && OneOf(" \t\n"sv, a) && b == '%') return Reading::kTypeMismatch;
  if (two && OneOf("+-.DEde&\r"sv, a) && (b == '%' || b == '&')) return Reading::kTypeMismatch;
  return Reading::kNotPositive;
}

Reading Classify(const NumberReading& reading) {
  if (reading.type_mismatch) return Reading::kTypeMismatch;
  return reading.value > 0 ? Reading::kPositive : Reading::kNotPositive;
}

std::string Printable(std::string_view head) {
  std::string text;
  for (unsigned char c : head) text += std::to_string(c) + " ";
  return text;
}

TEST(ReadNumberTest, EveryHeadOfUpToTwoBytesReadsAsTheTableSays) {
  std::size_t mismatches = 0;
  std::size_t positives = 0;
  auto check = [&](std::string_view head) {
    const Reading expected = TableReading(head);
    EXPECT_EQ(Classify(ReadNumber(head)), expected) << "head bytes: " << Printable(head);
    mismatches += expected == Reading::kTypeMismatch;
    positives += expected == Reading::kPositive;
  };
  check("");
  for (int a = 0; a < 256; ++a) {
    const std::string one(1, static_cast<char>(a));
    check(one);
    for (int b = 0; b < 256; ++b) check(one + static_cast<char>(b));
  }
  // The table itself, as a check on its transcription: 9 first digits with
  // any second byte or none, 7 first bytes before 9 digits, "&1".."&7".
  EXPECT_EQ(positives, 9u * 257u + 7u * 9u + 7u);
  EXPECT_EQ(mismatches, 257u + 3u + 9u * 2u);
}

TEST(ReadNumberTest, ValuesOfLongerTexts) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"12", 12},       {"0.5", 0.5},   {".5", 0.5},      {"-3", -3},     {"+4", 4},
      {"1 2", 12},      {"1\r\n2", 12}, {"1E2", 100},     {"2.5d-1", 0.25}, {"&H1F", 31},
      {"&h1f", 31},     {"&O17", 15},   {"&17", 15},      {"&8", 0},      {" \t\n7x", 7},
      {"04-13-93", 4},  {"12-31-92", 12}, {"1e999", std::numeric_limits<double>::infinity()}, {"1e-999", 0}, {"3!", 3},
      // At the edges of a double: the largest, one past it, a value below
      // the normal ones (kept), one below every double (zero).
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"1.8e308", std::numeric_limits<double>::infinity()},
      {"1e-310", 1e-310}, {"2e-324", 0},
  };
  for (const Case& c : cases) {
    const NumberReading reading = ReadNumber(c.text);
    EXPECT_FALSE(reading.type_mismatch) << c.text;
    EXPECT_DOUBLE_EQ(reading.value, c.value) << c.text;
  }
  EXPECT_TRUE(ReadNumber("+ %").type_mismatch);
  EXPECT_FALSE(ReadNumber("1%").type_mismatch);
}

}  // namespace
}  // namespace lopshear::trim
