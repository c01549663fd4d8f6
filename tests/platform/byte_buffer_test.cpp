#include "platform/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace lopshear::platform {
namespace {

std::string Bytes(const ByteBuffer& buffer, std::size_t count) {
  return std::string(reinterpret_cast<const char*>(buffer.data()), count);
}

void Put(ByteBuffer& buffer, const std::string& text) { std::memcpy(buffer.data(), text.data(), text.size()); }

// The byte check grows the buffer of the log's bytes not yet compared: what
// it held must survive each growth, however the size went before.
TEST(ByteBuffer, KeepsItsBytesWhenItGrowsOrShrinks) {
  ByteBuffer buffer(4);
  Put(buffer, "abcd");
  buffer.resize(1 << 20);  // new storage
  EXPECT_EQ(buffer.size(), 1u << 20);
  EXPECT_EQ(Bytes(buffer, 4), "abcd");
  buffer.resize(2);
  EXPECT_EQ(buffer.size(), 2u);
  const std::uint8_t* storage = buffer.data();
  buffer.resize(1000);  // within the storage it has
  EXPECT_EQ(buffer.data(), storage);
  EXPECT_EQ(Bytes(buffer, 2), "ab");
  buffer.resize((1 << 20) + 1);  // larger again: the size it had is what is kept
  EXPECT_EQ(Bytes(buffer, 2), "ab");
}

TEST(ByteBuffer, ChangesStorageAndSizeWithAnother) {
  ByteBuffer small(3);
  Put(small, "xyz");
  ByteBuffer large(100);
  Put(large, "0123456789");
  small.swap(large);
  EXPECT_EQ(small.size(), 100u);
  EXPECT_EQ(Bytes(small, 10), "0123456789");
  EXPECT_EQ(large.size(), 3u);
  EXPECT_EQ(Bytes(large, 3), "xyz");
  large.resize(50);  // its storage held 3 bytes: it must grow
  EXPECT_EQ(Bytes(large, 3), "xyz");
  Put(large, std::string(50, 'q'));  // past the old storage (the sanitizer's build tells)
  EXPECT_EQ(Bytes(large, 50), std::string(50, 'q'));

  ByteBuffer moved(std::move(small));
  EXPECT_EQ(moved.size(), 100u);
  EXPECT_EQ(Bytes(moved, 10), "0123456789");
  EXPECT_EQ(small.size(), 0u);
  small.resize(8);
  Put(small, "moved on");
  EXPECT_EQ(Bytes(small, 8), "moved on");
}

}  // namespace
}  // namespace lopshear::platform
