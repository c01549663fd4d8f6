// Checks that the trimming filter's decision on a line, with its quick
// reading of the board's date form, is the decision of the exact rules: the
// line head's test, the field by field reading of both dates and the text
// order. Also checks that the quick reading, where it gives a key, gives the
// key of the date that the field by field reading finds.
//
// Input: a byte of flags, a byte giving the cut-off's length, the cut-off,
// then the line. Flag 1 (line) and flag 2 (cut-off) turn the first bytes into
// digits, dashes and the bytes next to the digits, so that dates and near
// dates are met often.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "trim/date_key.h"
#include "trim/date_order.h"
#include "trim/trim_filter.h"

namespace {

using namespace lopshear::trim;

std::string DateLike(std::string_view text) {
  constexpr std::string_view kAlphabet = "0123456789-/: ";
  std::string result(text);
  for (std::size_t i = 0; i < result.size() && i < 12; ++i) {
    result[i] = kAlphabet[static_cast<unsigned char>(result[i]) % kAlphabet.size()];
  }
  return result;
}

void CheckQuickReading(std::string_view line) {
  const DateKey key = ShortFormDateKey(line);
  if (key == kNoDateKey) return;
  const auto date = LeadingLineDate(line);
  if (!date || PackDate(*date) != key) std::abort();
}

void CheckDecision(const std::string& cutoff, const std::string& line) {
  TrimFilter filter(cutoff);
  const bool kept = filter.Admit(line);
  const bool exact = !IsDateLine(line) || DateOrder(line, cutoff) != Order::kBefore;
  if (kept != exact) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t cutoff_size = std::min<std::size_t>(data[1] % 24, rest.size());
  std::string cutoff(rest.substr(0, cutoff_size));
  std::string line(rest.substr(cutoff_size));
  if (flags & 1) line = DateLike(line);
  if (flags & 2) cutoff = DateLike(cutoff);
  CheckQuickReading(line);
  CheckDecision(cutoff, line);
  return 0;
}
