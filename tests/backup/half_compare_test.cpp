// Two ranges compared with half of them on a helper thread: every
// difference found, in either half or at their meeting, and none where
// there is none; the same where no helper thread can be had.
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "backup/half_compare.h"
#include "tests/sim/stand_in_machine.h"

namespace lopshear::backup {
namespace {

class Helpers : public sim::FixedProcess {
 public:
  explicit Helpers(bool refuse) : refuse_(refuse) {}
  std::thread StartHelper(std::function<void()> work) override {
    if (refuse_) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(work));
  }

 private:
  const bool refuse_;
};

TEST(HalfCompareTest, EveryDifferenceWhereverItLies) {
  for (const bool refuse : {false, true}) {
    Helpers helpers(refuse);
    HalfCompare compare(helpers);
    for (const std::size_t count : {std::size_t{100}, HalfCompare::kShortest, HalfCompare::kShortest + 1,
                                    std::size_t{256 * 1024}}) {
      std::vector<std::uint8_t> first(count);
      for (std::size_t i = 0; i < count; ++i) first[i] = static_cast<std::uint8_t>(i * 7);
      const std::size_t half = count / 2;
      SCOPED_TRACE(std::to_string(count) + " bytes" + (refuse ? ", no helper" : ""));
      EXPECT_TRUE(compare.Equal(first.data(), first.data(), count));
      const std::vector<std::uint8_t> copy = first;
      EXPECT_TRUE(compare.Equal(first.data(), copy.data(), count));
      for (const std::size_t at : {std::size_t{0}, half - 1, half, half + 1, count - 1}) {
        std::vector<std::uint8_t> second = first;
        second[at] ^= 0x20;
        EXPECT_FALSE(compare.Equal(first.data(), second.data(), count)) << "differs at " << at;
        EXPECT_TRUE(compare.Equal(first.data(), copy.data(), count)) << "after a difference at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace lopshear::backup
