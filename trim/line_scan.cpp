/*
 * Finds the carriage returns in a range of bytes, stores their positions in line_ends, and stops
 * at the first NUL, end mark or line feed that does not follow a carriage return. ScanPiece
 * chooses the fastest method the processor has and keeps that choice. The vector scans turn blocks
 * of 64 bytes into bit masks, which TakeBlock evaluates, and leave the remainder to ScanBytes, so
 * all methods must keep the same rule. Positions count from bytes, not from the start of the
 * range, and line_ends needs room for one per byte scanned, as each could be a carriage return.
 */
#include "trim/line_scan.h"

#include <bit>

#include "trim/text_bytes.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace lopshear::trim {

namespace {

// The rule byte by byte. after_carriage_return: the byte before from is a
// carriage return that ends a line.
PieceScan ScanBytes(const std::uint8_t* bytes, std::size_t from, std::size_t to,
                    bool after_carriage_return, std::uint32_t* line_ends, std::size_t count) {
  for (std::size_t i = from; i < to; ++i) {
    const std::uint8_t byte = bytes[i];
    if (byte == kNul || byte == kEndMark || (byte == kLineFeed && !after_carriage_return))
      return {count, i};
    // Only the byte directly before counts: in CR LF LF the second line feed is a stop.
    after_carriage_return = byte == kCarriageReturn;
    if (after_carriage_return) line_ends[count++] = static_cast<std::uint32_t>(i);
  }
  return {count, to};
}

#if defined(__x86_64__)

constexpr std::size_t kBlock = 64;

// One bit per byte of a 64-byte block.
struct BlockMasks {
  // Bit 0 stands for the block's first byte and bit 63 for its last, so counting trailing zeros
  // finds the earliest match.
  std::uint64_t carriage_returns = 0;
  std::uint64_t line_feeds = 0;
  std::uint64_t nuls_and_end_marks = 0;
};

std::size_t StorePositions(std::uint64_t bits, std::size_t base, std::uint32_t* line_ends,
                           std::size_t count) {
  while (bits != 0) {
    line_ends[count++] = static_cast<std::uint32_t>(base + std::countr_zero(bits));
    // Clears the lowest set bit, so 10100 becomes 10000 and positions come out in ascending order.
    bits &= bits - 1;
  }
  return count;
}

// Takes one block: stores its line ends; true when it holds the stop, which
// is then in scan.stop. carry: the last byte of the block before was a
// carriage return.
inline bool TakeBlock(const BlockMasks& masks, std::size_t base, std::uint64_t& carry,
                      std::uint32_t* line_ends, PieceScan& scan) {
  // Moves each carriage return to the byte after it: one at bit 3 excuses a line feed at bit 4.
  // The carry fills bit 0 for the block before.
  const std::uint64_t after_carriage_return = (masks.carriage_returns << 1) | carry;
  const std::uint64_t stops =
      masks.nuls_and_end_marks | (masks.line_feeds & ~after_carriage_return);
  std::uint64_t ends = masks.carriage_returns;
  if (stops != 0) {
    const int first = std::countr_zero(stops);
    // Keeps only line ends before the stop: a stop at bit 5 gives the mask 11111, and one at bit 0
    // leaves none.
    ends &= (std::uint64_t{1} << first) - 1;
    scan.line_end_count = StorePositions(ends, base, line_ends, scan.line_end_count);
    scan.stop = base + static_cast<std::size_t>(first);
    return true;
  }
  scan.line_end_count = StorePositions(ends, base, line_ends, scan.line_end_count);
  // A carriage return in the last byte was shifted out of the mask above, so it is handed to the
  // next block.
  carry = masks.carriage_returns >> 63;
  return false;
}

std::uint64_t Mask16(__m128i chunk, __m128i value) {
  return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, value)));
}

BlockMasks MasksSse2(const std::uint8_t* block) {
  const __m128i carriage_return = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m128i line_feed = _mm_set1_epi8(static_cast<char>(kLineFeed));
  const __m128i nul = _mm_setzero_si128();
  const __m128i end_mark = _mm_set1_epi8(static_cast<char>(kEndMark));
  BlockMasks masks;
  for (int part = 0; part < 4; ++part) {
    // The load accepts an address of any alignment, so a scan may start anywhere in the piece.
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    const int shift = 16 * part;
    masks.carriage_returns |= Mask16(chunk, carriage_return) << shift;
    masks.line_feeds |= Mask16(chunk, line_feed) << shift;
    masks.nuls_and_end_marks |= (Mask16(chunk, nul) | Mask16(chunk, end_mark)) << shift;
  }
  return masks;
}

PieceScan ScanSse2(const std::uint8_t* bytes, std::size_t from, std::size_t to,
                   std::uint32_t* line_ends) {
  PieceScan scan;
  // Starts at 0 as ScanBytes does from ScanPieceWith: a line feed at from itself is a stop,
  // whatever byte comes before it.
  std::uint64_t carry = 0;
  std::size_t i = from;
  // Takes whole blocks only, so no load reads at or beyond to.
  for (; i + kBlock <= to; i += kBlock) {
    if (TakeBlock(MasksSse2(bytes + i), i, carry, line_ends, scan)) return scan;
  }
  // Carry and count go along, so a CR LF pair split between the last block and the remainder stays
  // a pair, and positions are appended.
  return ScanBytes(bytes, i, to, carry != 0, line_ends, scan.line_end_count);
}

__attribute__((target("avx2"))) std::uint64_t Mask32(__m256i chunk, __m256i value) {
  // The cast to 32 unsigned bits is needed: a match in the last byte makes the int negative, and
  // widening it directly would set all the upper 32 bits.
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, value)));
}

__attribute__((target("avx2"))) BlockMasks MasksAvx2(const std::uint8_t* block) {
  const __m256i carriage_return = _mm256_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m256i line_feed = _mm256_set1_epi8(static_cast<char>(kLineFeed));
  const __m256i nul = _mm256_setzero_si256();
  const __m256i end_mark = _mm256_set1_epi8(static_cast<char>(kEndMark));
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
  BlockMasks masks;
  masks.carriage_returns = Mask32(low, carriage_return) | Mask32(high, carriage_return) << 32;
  masks.line_feeds = Mask32(low, line_feed) | Mask32(high, line_feed) << 32;
  // NULs and end marks both stop the scan, so they are merged before one mask is taken for each
  // half.
  const __m256i low_rare = _mm256_or_si256(_mm256_cmpeq_epi8(low, nul),
                                           _mm256_cmpeq_epi8(low, end_mark));
  const __m256i high_rare = _mm256_or_si256(_mm256_cmpeq_epi8(high, nul),
                                            _mm256_cmpeq_epi8(high, end_mark));
  masks.nuls_and_end_marks =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(low_rare)) |
      std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high_rare))} << 32;
  return masks;
}

// The target attribute allows AVX2 instructions in this function alone; calling it on a processor
// without them faults, so ProcessorHasAvx2 must have said yes.
__attribute__((target("avx2"))) PieceScan ScanAvx2(const std::uint8_t* bytes, std::size_t from,
                                                   std::size_t to, std::uint32_t* line_ends) {
  PieceScan scan;
  std::uint64_t carry = 0;
  std::size_t i = from;
  for (; i + kBlock <= to; i += kBlock) {
    if (TakeBlock(MasksAvx2(bytes + i), i, carry, line_ends, scan)) return scan;
  }
  return ScanBytes(bytes, i, to, carry != 0, line_ends, scan.line_end_count);
}

// Asks the processor itself, with three questions, when the trim first
// scans: the compiler's own check asks it many at every start of the
// program, and each is a trap to the hypervisor on a virtual machine.
bool ProcessorHasAvx2() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Leaf 7, asked below for AVX2, has a meaning only if the processor reports that it goes that
  // far.
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, eax, ebx, ecx, edx);
  constexpr unsigned kOsSavesVectors = 1u << 27, kAvx = 1u << 28;
  if ((ecx & kOsSavesVectors) == 0 || (ecx & kAvx) == 0) return false;
  unsigned saved_low = 0, saved_high = 0;
  // This must stay after the kOsSavesVectors test, as the instruction faults when the system has
  // not enabled it.
  __asm__("xgetbv" : "=a"(saved_low), "=d"(saved_high) : "c"(0));
  constexpr unsigned kVectorStates = 0x6;
  // Both bits are required: the system must save the XMM and the YMM registers when it switches
  // threads.
  if ((saved_low & kVectorStates) != kVectorStates) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  constexpr unsigned kAvx2 = 1u << 5;
  return (ebx & kAvx2) != 0;
}

#endif

}  // namespace

bool ProcessorHas(ScanMethod method) {
  switch (method) {
    case ScanMethod::kBytes: return true;
#if defined(__x86_64__)
    // SSE2 belongs to the base x86-64 instruction set, so there is nothing to ask.
    case ScanMethod::kSse2: return true;
    case ScanMethod::kAvx2: return ProcessorHasAvx2();
#else
    case ScanMethod::kSse2: return false;
    case ScanMethod::kAvx2: return false;
#endif
  }
  return false;
}

// The caller must pass a method for which ProcessorHas is true; it is not checked here. On other
// processors every method ends in ScanBytes.
PieceScan ScanPieceWith(ScanMethod method, const std::uint8_t* bytes, std::size_t from,
                        std::size_t to, std::uint32_t* line_ends) {
#if defined(__x86_64__)
  if (method == ScanMethod::kAvx2) return ScanAvx2(bytes, from, to, line_ends);
  if (method == ScanMethod::kSse2) return ScanSse2(bytes, from, to, line_ends);
#endif
  static_cast<void>(method);
  return ScanBytes(bytes, from, to, false, line_ends, 0);
}

PieceScan ScanPiece(const std::uint8_t* bytes, std::size_t from, std::size_t to,
                    std::uint32_t* line_ends) {
  // Worked out at the first call only; C++ makes this initialization safe when several threads
  // arrive at once.
  static const ScanMethod fastest =
      ProcessorHas(ScanMethod::kAvx2) ? ScanMethod::kAvx2
      : ProcessorHas(ScanMethod::kSse2) ? ScanMethod::kSse2 : ScanMethod::kBytes;
  return ScanPieceWith(fastest, bytes, from, to, line_ends);
}

}  // namespace lopshear::trim
