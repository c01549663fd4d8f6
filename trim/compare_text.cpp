#include "trim/compare_text.h"

#include <algorithm>
#include <cstring>

namespace lopshear::trim {

Order CompareText(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  // memcmp compares as unsigned char, which is the order we want.
  const int bytes = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (bytes < 0) return Order::kBefore;
  if (bytes > 0) return Order::kAfter;
  if (a.size() < b.size()) return Order::kBefore;
  if (a.size() > b.size()) return Order::kAfter;
  return Order::kEqual;
}

}  // namespace lopshear::trim
