#include "backup/bare_line_feed.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace lopshear::backup {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

// The rule byte by byte, over bytes[from, to); from is at least 1.
std::size_t FindByBytes(const char* bytes, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (bytes[i] == kLineFeed && bytes[i - 1] != kCarriageReturn) return i;
  }
  return to;
}

#if defined(__x86_64__)

constexpr std::size_t kChunk = 16;
constexpr std::size_t kBlock = 4 * kChunk;

// The line feeds of the 16 bytes at chunk whose byte before is no carriage
// return, as a vector of 0xff bytes.
inline __m128i BareLineFeeds(const char* chunk) {
  const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk));
  const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk - 1));
  const __m128i line_feeds = _mm_cmpeq_epi8(here, _mm_set1_epi8(kLineFeed));
  const __m128i after_carriage_returns = _mm_cmpeq_epi8(before, _mm_set1_epi8(kCarriageReturn));
  return _mm_andnot_si128(after_carriage_returns, line_feeds);
}

// SSE2 is part of every x86-64 processor: no question to the processor.
std::size_t FindFrom(const char* bytes, std::size_t from, std::size_t count) {
  std::size_t i = from;
  for (; i + kBlock <= count; i += kBlock) {
    const __m128i bare = _mm_or_si128(
        _mm_or_si128(BareLineFeeds(bytes + i), BareLineFeeds(bytes + i + kChunk)),
        _mm_or_si128(BareLineFeeds(bytes + i + 2 * kChunk), BareLineFeeds(bytes + i + 3 * kChunk)));
    if (_mm_movemask_epi8(bare) != 0) return FindByBytes(bytes, i, i + kBlock);
  }
  return FindByBytes(bytes, i, count);
}

#else

std::size_t FindFrom(const char* bytes, std::size_t from, std::size_t count) {
  return FindByBytes(bytes, from, count);
}

#endif

}  // namespace

std::size_t FindBareLineFeed(const char* bytes, std::size_t count, char byte_before) {
  if (count == 0) return 0;
  if (bytes[0] == kLineFeed && byte_before != kCarriageReturn) return 0;
  return FindFrom(bytes, 1, count);
}

}  // namespace lopshear::backup
