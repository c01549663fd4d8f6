// The one question the program asks: the cut-off date.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "driver/answer_rules.h"
#include "driver/console.h"
#include "fatal/termination.h"
#include "platform/machine.h"

namespace lopshear::driver {

// Shows the prompt followed by "? ", reads and edits the answer and gives
// the cut-off text; asks again after "Redo from start" until the answer is
// well formed. The answer comes from the keyboard, or from standard input
// when that is redirected. Ends the run on Ctrl-C or Ctrl-Break, and when
// redirected input ends before the answer does. The rule that makes the
// cut-off text can be replaced (to show how an error while making it is met).
// A given answer (from the command line) is taken as if it were piped in,
// whatever standard input is.
std::string PromptLine(platform::Machine& machine, fatal::Termination& termination,
                       Console& console, std::string_view prompt,
                       const AnswerRule& rule = CutOffFromAnswer,
                       const std::optional<std::string>& given_answer = std::nullopt);

}  // namespace lopshear::driver
