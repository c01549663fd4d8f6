// The pass that finds the line ends of a piece: the rule on small cases, and
// every vector method against the byte by byte one.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "trim/line_scan.h"

namespace lopshear::trim {
namespace {

using namespace std::string_literals;

struct Found {
  std::vector<std::uint32_t> line_ends;
  std::size_t stop = 0;
  bool operator==(const Found&) const = default;
};

Found Scan(ScanMethod method, const std::string& text, std::size_t from = 0) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::vector<std::uint32_t> line_ends(text.size() + 1);
  const PieceScan scan = ScanPieceWith(method, bytes, from, text.size(), line_ends.data());
  line_ends.resize(scan.line_end_count);
  return {line_ends, scan.stop};
}

std::vector<ScanMethod> MethodsOfThisProcessor() {
  std::vector<ScanMethod> methods;
  for (ScanMethod method : {ScanMethod::kBytes, ScanMethod::kSse2, ScanMethod::kAvx2}) {
    if (ProcessorHas(method)) methods.push_back(method);
  }
  return methods;
}

TEST(LineScanTest, LineEndsUpToTheFirstByteForTheExactRules) {
  struct Case {
    const char* what;
    std::string text;
    Found found;
  };
  const std::vector<Case> cases = {
      {"CR LF lines", "A\r\nB\r\n", {{1, 4}, 6}},
      {"lone CR", "A\rB\r", {{1, 3}, 4}},
      {"CR CR LF", "\r\r\n", {{0, 1}, 3}},
      {"LF at the start is part of the line", "\nA\r\n", {{}, 0}},
      {"LF after CR LF is bare", "A\r\n\nB\r\n", {{1}, 3}},
      {"LF after a letter", "A\nB\r\n", {{}, 1}},
      {"NUL", "A\r\nB\0C\r\n"s, {{1}, 4}},
      {"end mark", "A\r\nB\x1a\r\n", {{1}, 4}},
      {"CR right before the stop", "A\r\0"s, {{1}, 2}},
      {"nothing special", "ABC", {{}, 3}},
      {"empty", "", {{}, 0}},
  };
  for (const Case& c : cases) {
    for (ScanMethod method : MethodsOfThisProcessor()) {
      SCOPED_TRACE(std::string(c.what) + ", method " + std::to_string(static_cast<int>(method)));
      EXPECT_EQ(Scan(method, c.text), c.found);
    }
  }
}

TEST(LineScanTest, AScanFromTheMiddleTakesItsFirstByteAsALineStart) {
  const std::string text = "AB\r\nCD\r\n";
  for (ScanMethod method : MethodsOfThisProcessor()) {
    EXPECT_EQ(Scan(method, text, 4), (Found{{6}, 8}));
    EXPECT_EQ(Scan(method, text, 3), (Found{{}, 3})) << "the LF at the start is bare";
  }
}

// Lines of 64-byte blocks: every special byte at each place of a block and
// next to the block bounds, the CR of a CR LF pair at the end of one block.
TEST(LineScanTest, EverySpecialByteAtEveryPlaceOfTheBlocks) {
  const std::string specials[] = {"\r", "\n", "\r\n", "\0"s, "\x1a", "\r\r", "\n\r"};
  const std::string base(200, 'x');
  for (const std::string& special : specials) {
    for (std::size_t at = 0; at + special.size() <= base.size(); ++at) {
      std::string text = base;
      text.replace(at, special.size(), special);
      for (ScanMethod method : MethodsOfThisProcessor()) {
        for (std::size_t from : {0, 1, 63}) {
          ASSERT_EQ(Scan(method, text, from), Scan(ScanMethod::kBytes, text, from))
              << "special " << static_cast<int>(special[0]) << " at " << at << " from " << from;
        }
      }
    }
  }
}

TEST(LineScanTest, RandomPiecesGiveWhatTheByteRuleGives) {
  std::mt19937 random(20260425);
  const char alphabet[] = {'\r', '\n', '\0', '\x1a', ' ', 'A'};
  for (int round = 0; round < 2000; ++round) {
    // Mostly ordinary bytes and CR LF, so that the scans run far.
    std::string text;
    const std::size_t size = random() % 700;
    while (text.size() < size) {
      const unsigned pick = random() % 100;
      if (pick < 80) text += 'a';
      else if (pick < 95) text += "\r\n";
      else text += alphabet[random() % sizeof alphabet];
    }
    const std::size_t from = text.empty() ? 0 : random() % text.size();
    const Found expected = Scan(ScanMethod::kBytes, text, from);
    for (ScanMethod method : MethodsOfThisProcessor()) {
      ASSERT_EQ(Scan(method, text, from), expected) << "round " << round;
    }
  }
}

TEST(LineScanTest, ScanPieceTakesAMethodOfThisProcessor) {
  const std::string text = std::string(100, 'a') + "\r\n" + std::string(100, 'b') + "\r";
  std::vector<std::uint32_t> line_ends(text.size());
  const PieceScan scan = ScanPiece(reinterpret_cast<const std::uint8_t*>(text.data()), 0,
                                   text.size(), line_ends.data());
  EXPECT_EQ(scan.line_end_count, 2u);
  EXPECT_EQ(line_ends[0], 100u);
  EXPECT_EQ(line_ends[1], 202u);
  EXPECT_EQ(scan.stop, text.size());
#if defined(__x86_64__)
  EXPECT_TRUE(ProcessorHas(ScanMethod::kSse2));
#endif
}

#if defined(__x86_64__)
// The program asks the processor itself; the compiler's check, which the
// tests may afford at their start, must give the same answer.
TEST(LineScanTest, FindsTheWideVectorsAsTheCompilersCheckDoes) {
  EXPECT_EQ(ProcessorHas(ScanMethod::kAvx2), __builtin_cpu_supports("avx2") != 0);
}
#endif

}  // namespace
}  // namespace lopshear::trim
