/*
 * Judges a typed answer in layers. The text is first cut out by the quote and comma rules, then it
 * has to be blank or begin with a date, and a rule bound to a day also turns down later dates.
 * MakeCutOffText runs whichever rule it is given and folds the text, the refusal or an error
 * raised on the way into one outcome.
 */
#include "driver/answer_rules.h"

#include <new>

#include "trim/date_order.h"

namespace lopshear::driver {

namespace {

constexpr char kBlank = ' ';
constexpr char kQuote = '"';
constexpr char kComma = ',';

bool OnlyBlanks(std::string_view text) {
  return text.find_first_not_of(kBlank) == std::string_view::npos;
}

// Takes what follows the opening quote. Blanks and commas inside the quotes stay in the text; with
// 01-02-95" x the text is 01-02-95, but the x makes the answer not well formed.
CutOffAnswer Quoted(std::string_view rest) {
  const std::size_t closing = rest.find(kQuote);
  if (closing == std::string_view::npos) return {true, std::string(rest)};
  return {OnlyBlanks(rest.substr(closing + 1)), std::string(rest.substr(0, closing))};
}

CutOffAnswer Unquoted(std::string_view rest) {
  const std::size_t comma = rest.find(kComma);
  // Without a comma the count is npos and substr takes everything. For "a ,b" the text is "a", and
  // the comma alone makes the answer not well formed.
  std::string_view text = rest.substr(0, comma);
  const std::size_t last = text.find_last_not_of(kBlank);
  text = last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
  return {comma == std::string_view::npos, std::string(text)};
}

// Clears the interception on every way out of the result's making.
class Interception {
 public:
  explicit Interception(fatal::Termination& termination) : termination_(termination) {
    termination_.SetErrorInterception();
  }
  ~Interception() { termination_.ClearErrorInterception(); }
  Interception(const Interception&) = delete;
  Interception& operator=(const Interception&) = delete;

 private:
  fatal::Termination& termination_;
};

}  // namespace

CutOffAnswer CutOffTextFromAnswer(std::string_view answer) {
  const std::size_t first = answer.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {true, std::string()};
  const std::string_view rest = answer.substr(first);
  if (rest.front() == kQuote) return Quoted(rest.substr(1));
  return Unquoted(rest);
}

bool IsCutOffDate(std::string_view text) {
  return OnlyBlanks(text) || trim::LeadingCutoffDate(text).has_value();
}

CutOffAnswer CutOffFromAnswer(std::string_view answer) {
  CutOffAnswer result = CutOffTextFromAnswer(answer);
  if (result.well_formed && !IsCutOffDate(result.text)) result.well_formed = false;
  return result;
}

bool IsAfterToday(std::string_view text, const trim::CalendarDate& today) {
  const std::optional<trim::CalendarDate> date = trim::LeadingCutoffDate(text);
  // Today itself is still accepted. A text without a date gives false, which lets a blank answer
  // pass CutOffRuleOn.
  return date && *date > today;
}

AnswerRule CutOffRuleOn(const trim::CalendarDate& today) {
  // The date is captured by value, so the rule stays usable after the caller's date is gone.
  return [today](std::string_view answer) {
    CutOffAnswer result = CutOffFromAnswer(answer);
    if (result.well_formed && IsAfterToday(result.text, today)) result.well_formed = false;
    return result;
  };
}

AnswerOutcome MakeCutOffText(fatal::Termination& termination, std::string_view answer,
                             const AnswerRule& rule) {
  using Kind = AnswerOutcome::Kind;
  try {
    // The interception has to enclose the inner try: FatalError is called from its handler and
    // must still find the interception set, so that the error arrives below as an
    // InterceptedError. By then the destructor has cleared it again.
    Interception interception(termination);
    try {
      CutOffAnswer result = rule(answer);
      if (!result.well_formed) return {Kind::kNotWellFormed, {}, 0};
      return {Kind::kAccepted, std::move(result.text), 0};
    } catch (const std::bad_alloc&) {
      termination.FatalError(fatal::error::kOutOfStringSpace);
    }
  } catch (const fatal::InterceptedError& error) {
    return {Kind::kError, {}, error.error_code};
  }
}

}  // namespace lopshear::driver
