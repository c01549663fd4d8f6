// Reads any bytes as a number the way line heads are read, and checks that
// the reading is well defined: a value for every text that is no type
// mismatch, and the same answer for a head whether it stands alone or as the
// start of a line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "trim/read_number.h"
#include "trim/trim_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lopshear::trim;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const NumberReading reading = ReadNumber(text);
  if (!reading.type_mismatch && std::isnan(reading.value)) std::abort();
  if (reading.type_mismatch && reading.value != 0) std::abort();

  const std::string_view head = LineHead(text);
  const NumberReading head_reading = ReadNumber(head);
  const bool date_line = head != "**" && !head_reading.type_mismatch && head_reading.value > 0;
  if (IsDateLine(text) != date_line) std::abort();
  return 0;
}
