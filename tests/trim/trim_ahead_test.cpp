// The pieces taken ahead of the trim's loop (TrimAhead) as a source of
// bytes: every byte of its own source once and in order, whatever the
// requests; no helper for a source of one piece; and every byte still,
// untrimmed, where no helper thread can be had. (What the loop makes of the
// pieces trimmed ahead is compared with the exact reading in the fast path's
// tests.)
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "tests/sim/stand_in_machine.h"
#include "trim/text_file.h"
#include "trim/trim_ahead.h"

namespace lopshear::trim {
namespace {

// A source that gives what is asked for, as a disk file does.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t ReadNext(platform::ByteBuffer& buffer, std::size_t count) override {
    const std::size_t given = std::min({count, buffer.size(), bytes_.size() - position_});
    bytes_.copy(reinterpret_cast<char*>(buffer.data()), given, position_);
    position_ += given;
    return given;
  }

 private:
  const std::string bytes_;
  std::size_t position_ = 0;
};

// Counts the helpers asked for; refuses them when told to.
class Helpers : public sim::FixedProcess {
 public:
  explicit Helpers(bool refuse = false) : refuse_(refuse) {}
  std::thread StartHelper(std::function<void()> work) override {
    ++asked;
    if (refuse_) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(work));
  }
  int asked = 0;

 private:
  const bool refuse_;
};

std::string Records(std::size_t size) {
  std::string log;
  for (int i = 0; log.size() < size; ++i) {
    log += i % 5 == 0 ? "01-13-93 (12:17) A CALLER" : "  Node 1          ";
    log += "\r\n";
  }
  return log;
}

// All the bytes, asked for in requests of these sizes in turn (the last
// repeated), and what the end gives after them.
std::string ReadAll(TrimAhead& ahead, const std::vector<std::size_t>& requests, int& ends_seen) {
  std::string all;
  platform::ByteBuffer buffer(kPieceSize);
  for (std::size_t i = 0;; ++i) {
    const std::size_t count = requests[std::min(i, requests.size() - 1)];
    const std::size_t got = ahead.ReadNext(buffer, count);
    EXPECT_LE(got, count);
    if (got == 0) break;
    all.append(reinterpret_cast<const char*>(buffer.data()), got);
  }
  for (int i = 0; i < 2; ++i) ends_seen += ahead.ReadNext(buffer, kPieceSize) == 0 ? 1 : 0;
  return all;
}

TEST(TrimAheadTest, EveryByteOnceAndInOrderWhateverTheRequests) {
  const std::string bytes = Records(5 * kPieceSize + 321);
  const std::vector<std::vector<std::size_t>> requests = {
      {kPieceSize},
      {kBlockSize, kPieceSize},
      {kPieceSize, kPieceSize, 1000, kPieceSize, 7, kPieceSize},
      {kPieceSize, kPieceSize, kBlockSize},
  };
  for (const auto& sizes : requests) {
    SCOPED_TRACE("first request " + std::to_string(sizes.front()) + ", " +
                 std::to_string(sizes.size()) + " sizes");
    StringSource source(bytes);
    Helpers helpers;
    TrimAhead ahead(source, "06-15-93", helpers, TrimAhead::WhenBehind::kWait);
    int ends_seen = 0;
    EXPECT_TRUE(ReadAll(ahead, sizes, ends_seen) == bytes);
    EXPECT_EQ(ends_seen, 2);
    EXPECT_GT(helpers.asked, 0);
  }
}

TEST(TrimAheadTest, ASourceOfOnePieceStartsNoHelper) {
  const std::string bytes = Records(kPieceSize - 100);
  StringSource source(bytes);
  Helpers helpers;
  TrimAhead ahead(source, "06-15-93", helpers);
  int ends_seen = 0;
  EXPECT_TRUE(ReadAll(ahead, {kBlockSize, kPieceSize}, ends_seen) == bytes);
  EXPECT_EQ(helpers.asked, 0);
  EXPECT_EQ(ahead.trimmed_pieces(), 0u);
}

TEST(TrimAheadTest, WithoutAHelperThreadThePiecesComeUntrimmed) {
  const std::string bytes = Records(4 * kPieceSize);
  StringSource source(bytes);
  Helpers helpers(true);
  TrimAhead ahead(source, "06-15-93", helpers, TrimAhead::WhenBehind::kWait);
  int ends_seen = 0;
  EXPECT_TRUE(ReadAll(ahead, {kPieceSize}, ends_seen) == bytes);
  EXPECT_GT(helpers.asked, 0);
  EXPECT_EQ(ahead.trimmed_pieces(), 0u);
  EXPECT_FALSE(ahead.HoldsTrimmedPiece());
}

}  // namespace
}  // namespace lopshear::trim
