/*
 * Checks that WithThousands sets a comma before each group of three digits counted from the right,
 * from 0 without a comma to the largest 64-bit number, whose first group has two.
 */
#include "driver/verbose_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace lopshear::driver {
namespace {

TEST(VerboseLineTest, NumbersAreGroupedInThousands) {
  struct Case {
    std::uint64_t number;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},          {999, "999"},          {1000, "1,000"},
      {65536, "65,536"}, {123456, "123,456"},   {1234567, "1,234,567"},
      {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithThousands(c.number), c.text);
}

}  // namespace
}  // namespace lopshear::driver
