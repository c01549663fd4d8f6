// Feeds arbitrary answers to the rule that makes the cut-off text and checks
// what must hold for every answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "driver/answer_rules.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool BlanksOnly(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// The prompt's rule is the text rule, then a date or nothing.
void CheckDateRule(std::string_view answer, const lopshear::driver::CutOffAnswer& text_rule) {
  const lopshear::driver::CutOffAnswer result = lopshear::driver::CutOffFromAnswer(answer);
  const bool may_stand =
      text_rule.well_formed && (BlanksOnly(text_rule.text) || lopshear::driver::IsCutOffDate(text_rule.text));
  // Equality tests both directions: a date or blank text must be accepted, and anything else
  // refused, including whatever the text rule already refused.
  Require(result.well_formed == may_stand);
  if (result.well_formed) Require(result.text == text_rule.text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const lopshear::driver::CutOffAnswer result = lopshear::driver::CutOffTextFromAnswer(answer);
  CheckDateRule(answer, result);
  if (!result.well_formed) {
    // The text rule may refuse an answer only for a comma or a quote; an answer such as 06-15-93
    // has neither and must pass.
    Require(answer.find(',') != std::string_view::npos || answer.find('"') != std::string_view::npos);
    return 0;
  }
  const std::string_view text = result.text;
  Require(text.size() <= answer.size());
  // The text must be an unbroken piece of the answer, so the rule may cut but not rewrite; an
  // empty text is found in any answer.
  Require(answer.find(text) != std::string_view::npos);
  const std::size_t first = answer.find_first_not_of(' ');
  const bool quoted = first != std::string_view::npos && answer[first] == '"';
  if (quoted) {
    Require(text.find('"') == std::string_view::npos);
  } else {
    Require(text.find(',') == std::string_view::npos);
    // Emptiness is tested first because front and back are undefined on an empty view.
    Require(text.empty() || (text.front() != ' ' && text.back() != ' '));
  }
  return 0;
}
