// Trailing blanks go eight at a time: every length of text and of blanks
// around the eight-byte steps.
#include <gtest/gtest.h>

#include <string>

#include "trim/trim_right.h"

namespace lopshear::trim {
namespace {

TEST(TrimRightStepsTest, EveryLengthOfTextAndBlanks) {
  for (std::size_t text_length = 0; text_length <= 17; ++text_length) {
    for (std::size_t blanks = 0; blanks <= 25; ++blanks) {
      // A blank inside and a tab before the end, which stay.
      std::string text(text_length, 'x');
      if (text_length > 2) text[1] = ' ';
      if (text_length > 0) text.back() = '\t';
      const std::string padded = text + std::string(blanks, ' ');
      EXPECT_EQ(TrimRight(padded), text) << text_length << " + " << blanks;
    }
  }
}

}  // namespace
}  // namespace lopshear::trim
