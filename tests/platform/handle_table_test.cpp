/*
 * Checks a table that hands out file handles from 5 upwards, with room for twenty entries, and
 * keeps a raw flag for standard handles apart from them. Entering takes the lowest free handle,
 * removing frees it for reuse, and a lookup outside the entries gives null.
 */
#include "platform/handle_table.h"

#include <gtest/gtest.h>

#include <string>

namespace lopshear::platform {
namespace {

TEST(HandleTable, GivesTheLowestFreeHandleFromFiveOn) {
  HandleTable<std::string> table;
  EXPECT_EQ(table.Enter("a"), Handle{5});
  EXPECT_EQ(table.Enter("b"), Handle{6});
  EXPECT_EQ(table.Enter("c"), Handle{7});
  table.Remove(6);
  EXPECT_EQ(table.Find(6), nullptr);
  EXPECT_EQ(table.Enter("d"), Handle{6});
  EXPECT_EQ(*table.Find(6), "d");
  EXPECT_EQ(*table.Find(7), "c");
  EXPECT_EQ(table.OpenCount(), 3u);
}

TEST(HandleTable, TwentyFilesAtMost) {
  HandleTable<int> table;
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(table.Full());
    EXPECT_TRUE(table.Enter(i).has_value());
  }
  EXPECT_TRUE(table.Full());
  EXPECT_FALSE(table.Enter(99).has_value());
  // The twentieth entry, value 19, sits at handle 5 + 19 = 24, the highest one.
  EXPECT_EQ(*table.Find(24), 19);
  table.Remove(12);
  EXPECT_FALSE(table.Full());
}

TEST(HandleTable, HandlesOutsideTheTableFindNothing) {
  HandleTable<int> table;
  table.Enter(1);
  // Only handle 5 is in use here. 0 to 4 lie below the table's range and 25 is the first number
  // above it.
  for (Handle handle : {0, 1, 2, 3, 4, 25, 26, 0xFFFF}) {
    EXPECT_EQ(table.Find(handle), nullptr) << handle;
    table.Remove(handle);  // and removing them changes nothing
  }
  EXPECT_EQ(table.OpenCount(), 1u);
}

TEST(HandleTable, RawModeIsKeptForTheStandardHandlesOnly) {
  HandleTable<int> table;
  EXPECT_TRUE(IsStandardHandle(0));
  EXPECT_TRUE(IsStandardHandle(2));
  EXPECT_FALSE(IsStandardHandle(3));
  table.SetStandardRaw(1, true);
  // Setting raw mode on 4 is silently ignored, so it still reads as false below.
  table.SetStandardRaw(4, true);
  EXPECT_TRUE(table.StandardRaw(1));
  EXPECT_FALSE(table.StandardRaw(0));
  EXPECT_FALSE(table.StandardRaw(4));
  table.SetStandardRaw(1, false);
  EXPECT_FALSE(table.StandardRaw(1));
}

}  // namespace
}  // namespace lopshear::platform
