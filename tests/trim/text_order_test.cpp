/*
 * Checks the text comparison and the removal of trailing spaces with tables of inputs, among them
 * high bytes and embedded NUL bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "trim/compare_text.h"
#include "trim/trim_right.h"

namespace lopshear::trim {
namespace {

using namespace std::string_literals;

TEST(CompareTextTest, ByteOrderShorterFirstNoFolding) {
  struct Case {
    std::string a;
    std::string b;
    Order order;
  };
  // Bytes compare as unsigned values, so "\x80" comes after "z". Dates are compared as text and
  // not by time: "12-31-92" follows "04-13-93" because 1 is greater than 0.
  const Case cases[] = {
      {"", "", Order::kEqual},
      {"", "a", Order::kBefore},
      {"04-13-93", "04-13-93", Order::kEqual},
      {"04-13-93 (14:02)", "04-13-93", Order::kAfter},
      {"04-13", "04-13-93", Order::kBefore},
      {"12-31-92", "04-13-93", Order::kAfter},
      {"03-01-94", "04-13-93", Order::kBefore},
      {" 5", "04-13-93", Order::kBefore},
      {"A", "a", Order::kBefore},
      {"\x80", "z", Order::kAfter},
      {"\xff", "\x7f", Order::kAfter},
      {"a\0b"s, "a\0c"s, Order::kBefore},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareText(c.a, c.b), c.order) << c.a << " / " << c.b;
  }
}

TEST(TrimRightTest, OnlyTrailingSpacesGo) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  // Only the space is removed: a tab or NUL at the end stops the trimming. The copying and the
  // in-place form must agree on every entry.
  const Case cases[] = {
      {"", ""},
      {"     ", ""},
      {"04-13-93 (14:02) JOHN   ", "04-13-93 (14:02) JOHN"},
      {"  Node 1  ", "  Node 1"},
      {"TAB\t", "TAB\t"},
      {"TAB\t  ", "TAB\t"},
      {"HIGH\xff ", "HIGH\xff"},
      {"NUL\0 "s, "NUL\0"s},
      {"A  B", "A  B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimRight(c.text), c.trimmed);
    std::string in_place = c.text;
    TrimRightInPlace(in_place);
    EXPECT_EQ(in_place, c.trimmed);
  }
}

}  // namespace
}  // namespace lopshear::trim
