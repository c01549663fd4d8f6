// The typed answer of the date prompt turned into the cut-off text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "fatal/error_codes.h"
#include "fatal/termination.h"
#include "trim/date_order.h"

namespace lopshear::driver {

struct CutOffAnswer {
  bool well_formed = false;
  std::string text;
};

// Leading blanks skipped; a text in double quotes (the closing one may be
// missing) followed by blanks only, or a text up to the end with trailing
// blanks removed. An unquoted comma, or anything but blanks after the
// closing double quote, makes the answer not well formed.
CutOffAnswer CutOffTextFromAnswer(std::string_view answer);

// Whether a cut-off text can stand: blanks only (nothing is dropped), or a
// text that begins with a date as the trimming compares dates (MM-DD-YY,
// M-D-YY, or a four-digit year). Anything else would drop entries by the
// order of texts, usually all of them.
bool IsCutOffDate(std::string_view text);

// The prompt's rule: the text as above, and not well formed unless it is a
// date or blanks only.
CutOffAnswer CutOffFromAnswer(std::string_view answer);

// Whether a cut-off text begins with a date later than today (two-digit
// years read as the trimming reads them: 80-99 1900s, 00-79 2000s). Such a
// cut-off, a mistyped year as a rule, would drop every entry.
bool IsAfterToday(std::string_view text, const trim::CalendarDate& today);

struct AnswerOutcome {
  enum class Kind { kAccepted, kNotWellFormed, kError };
  Kind kind = Kind::kNotWellFormed;
  std::string text;             // kAccepted: the cut-off text
  fatal::ErrorCode error = 0;   // kError: the code that reached the interception
};

using AnswerRule = std::function<CutOffAnswer(std::string_view)>;

// The prompt's rule on a given day: CutOffFromAnswer, and not well formed
// either when the date is later than today.
AnswerRule CutOffRuleOn(const trim::CalendarDate& today);

// Makes the cut-off text with the error interception set: an error raised
// meanwhile (exhausted text storage) comes back as its code instead of
// ending the run.
AnswerOutcome MakeCutOffText(fatal::Termination& termination, std::string_view answer,
                             const AnswerRule& rule = CutOffFromAnswer);

}  // namespace lopshear::driver
