#include "trim/read_number.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>

namespace lopshear::trim {

namespace {

// Exponents are held within this bound; anything larger overflows a double
// either way.
constexpr int kExponentBound = 100000;
// Whole numbers of up to this many digits are exact in a double.
constexpr std::size_t kExactDigits = 15;

bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsInnerBlank(char c) { return IsLeadingBlank(c) || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsExponentMark(char c) { return c == 'D' || c == 'd' || c == 'E' || c == 'e'; }
bool IsTypeMarkNeedingDigit(char c) { return c == '%' || c == '&'; }

int DigitValue(char c, int base) {
  int value = -1;
  if (IsDigit(c)) value = c - '0';
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return position_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[position_]; }
  void Advance() { ++position_; }
  void SkipLeadingBlanks() {
    while (!AtEnd() && IsLeadingBlank(Peek())) Advance();
  }
  void SkipInnerBlanks() {
    while (!AtEnd() && IsInnerBlank(Peek())) Advance();
  }
  // The byte right after the number decides about a type mark.
  NumberReading Finish(bool has_digit, double value) const {
    if (!AtEnd() && IsTypeMarkNeedingDigit(Peek()) && !has_digit) return {true, 0};
    return {false, value};
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

NumberReading ReadBasedNumber(Reader& reader) {
  int base = 8;
  const char first = reader.Peek();
  if (first == 'H' || first == 'h') {
    base = 16;
    reader.Advance();
  } else if (first == 'O' || first == 'o') {
    reader.Advance();
  }
  double value = 0;
  bool has_digit = false;
  while (!reader.AtEnd() && DigitValue(reader.Peek(), base) >= 0) {
    value = value * base + DigitValue(reader.Peek(), base);
    has_digit = true;
    reader.Advance();
  }
  return reader.Finish(has_digit, value);
}

// The mantissa as read ("12.5", ".5", "3."), turned into a value with the
// exponent.
double DecimalValue(const std::string& mantissa, int exponent) {
  std::string text = mantissa;
  if (text.front() == '.') text.insert(text.begin(), '0');
  if (text.back() == '.') text.push_back('0');
  text.push_back('e');
  text.append(std::to_string(exponent));
  // strtod, not from_chars: the program is in the C locale, and the C++
  // runtime's from_chars would bring in the maths library at every start.
  errno = 0;
  const double value = std::strtod(text.c_str(), nullptr);
  if (errno == ERANGE && (value == 0 || value > std::numeric_limits<double>::max()))
    return exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return value;
}

NumberReading ReadDecimalNumber(Reader& reader) {
  reader.SkipInnerBlanks();
  bool negative = false;
  if (reader.Peek() == '+' || reader.Peek() == '-') {
    negative = reader.Peek() == '-';
    reader.Advance();
  }
  std::string mantissa;  // digits and point, as read
  bool mantissa_digit = false;
  bool point = false;
  std::size_t digits = 0;
  double whole_number = 0;  // exact while it has few digits and no point
  for (;;) {
    reader.SkipInnerBlanks();
    const char c = reader.Peek();
    if (reader.AtEnd()) break;
    if (IsDigit(c)) {
      mantissa_digit = true;
      ++digits;
      whole_number = whole_number * 10 + (c - '0');
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    mantissa.push_back(c);
    reader.Advance();
  }
  bool exponent_digit = false;
  int exponent = 0;
  if (!reader.AtEnd() && IsExponentMark(reader.Peek())) {
    reader.Advance();
    reader.SkipInnerBlanks();
    bool exponent_negative = false;
    if (reader.Peek() == '+' || reader.Peek() == '-') {
      exponent_negative = reader.Peek() == '-';
      reader.Advance();
    }
    for (;;) {
      reader.SkipInnerBlanks();
      if (reader.AtEnd() || !IsDigit(reader.Peek())) break;
      exponent_digit = true;
      if (exponent < kExponentBound) exponent = exponent * 10 + (reader.Peek() - '0');
      reader.Advance();
    }
    if (exponent_negative) exponent = -exponent;
  }
  double value = 0;
  if (mantissa_digit && !point && exponent == 0 && digits <= kExactDigits)
    value = whole_number;
  else if (mantissa_digit)
    value = DecimalValue(mantissa, exponent);
  if (negative) value = -value;
  return reader.Finish(mantissa_digit || exponent_digit, value);
}

}  // namespace

NumberReading ReadNumber(std::string_view text) {
  // The common head of a date line: a digit 1 to 9 and one more byte at
  // most, which adds a digit or ends the number.
  if (text.size() <= 2 && !text.empty() && text[0] >= '1' && text[0] <= '9') {
    const double first = text[0] - '0';
    if (text.size() == 2 && IsDigit(text[1])) return {false, first * 10 + (text[1] - '0')};
    return {false, first};
  }
  Reader reader(text);
  reader.SkipLeadingBlanks();
  if (reader.Peek() == '&' && !reader.AtEnd()) {
    reader.Advance();
    return ReadBasedNumber(reader);
  }
  return ReadDecimalNumber(reader);
}

}  // namespace lopshear::trim
