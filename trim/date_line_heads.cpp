/*
 * Works out through ReadNumber the answer that DateLineHeads then keeps for each head it meets.
 */
#include "trim/date_line_heads.h"

#include "trim/read_number.h"

namespace lopshear::trim {

bool IsDateLineHead(std::string_view head) {
  const bool not_stars = head != "**";
  const NumberReading reading = ReadNumber(head);
  return not_stars && !reading.type_mismatch && reading.value > 0;
}

}  // namespace lopshear::trim
