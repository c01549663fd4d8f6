// Reads the number at the start of a text, as the head of a log line is read
// to find the lines that begin an entry.
#pragma once

#include <string_view>

namespace lopshear::trim {

struct NumberReading {
  // The text refuses to be read as a number: a type mark (% or &) follows a
  // number that holds no digit.
  bool type_mismatch = false;
  double value = 0;
};

// Leading spaces, tabs and line feeds are skipped. "&H" starts hexadecimal
// digits, "&O" or "&" alone octal digits. Otherwise the number is decimal:
// an optional sign, digits with at most one point, an optional exponent
// (D or E with optional sign and digits); spaces, tabs, line feeds and
// carriage returns inside it are ignored. Reading stops at the first byte
// that cannot continue the number; a number without digits is 0.
NumberReading ReadNumber(std::string_view text);

}  // namespace lopshear::trim
