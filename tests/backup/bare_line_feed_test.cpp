#include "backup/bare_line_feed.h"

#include <gtest/gtest.h>

#include <string>

namespace lopshear::backup {
namespace {

// The rule as it reads: the first LF whose byte before is no CR.
std::size_t FirstBareByRule(const std::string& bytes, char byte_before) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char before = i == 0 ? byte_before : bytes[i - 1];
    if (bytes[i] == '\n' && before != '\r') return i;
  }
  return bytes.size();
}

// Records in CR LF with one line end made bare, at every position of the
// first blocks and across the borders of the 16-byte parts and 64-byte
// blocks; what comes before the LF varies.
TEST(BareLineFeed, TheFirstBareLineFeedAtEveryPosition) {
  std::string records;
  while (records.size() < 300) records += "01-02-93 (10:00) CALLER    \r\n";
  for (const char before : {' ', '\n', '\0', '\x1a'}) {
    for (std::size_t position = 0; position < 260; ++position) {
      std::string bytes = records;
      bytes[position] = '\n';
      if (position > 0) bytes[position - 1] = before;
      for (const std::size_t length : {position + 1, bytes.size()}) {
        const std::string part = bytes.substr(0, length);
        ASSERT_EQ(FindBareLineFeed(part.data(), part.size(), '\r'), FirstBareByRule(part, '\r'))
            << "position " << position << ", length " << length << ", before " << int(before);
      }
    }
  }
}

TEST(BareLineFeed, TheByteBeforeTheBytesAndTextsWithout) {
  struct Case {
    const char* name;
    std::string bytes;
    char byte_before;
    std::size_t bare;
  };
  const std::string records(200, 'x');
  const Case cases[] = {
      {"LF first after a CR", "\nabc", '\r', 4},
      {"LF first after another byte", "\nabc", 'x', 0},
      {"LF first at the file's start", "\nabc", '\0', 0},
      {"empty", "", '\0', 0},
      {"no line feed", records, '\0', records.size()},
      {"CR LF only", std::string(130, '\r') + "\n" + std::string(70, '\r') + "\n", '\0', 202},
      {"LF LF after a CR", "a\r\n\n", '\0', 3},
      {"CR at a block's end, LF at the next block's start", std::string(63, 'x') + "\r\n", '\0', 65},
      {"bare LF at a block's start", std::string(64, 'x') + "\n", '\0', 64},
      {"bare LF last of a block", std::string(63, 'x') + "\n", '\0', 63},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindBareLineFeed(c.bytes.data(), c.bytes.size(), c.byte_before), c.bare) << c.name;
  }
}

}  // namespace
}  // namespace lopshear::backup
