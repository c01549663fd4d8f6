/*
 * Repeats one question until the rule accepts the answer. The source of keys is chosen once,
 * before the loop, while each round gets a new LineEditor on it, so piped input goes on where the
 * last answer stopped. MakeCutOffText judges the finished line, and its outcome either ends the
 * loop or decides what is printed before the next round.
 */
#include "driver/date_prompt.h"

#include <memory>

#include "driver/given_answer.h"
#include "driver/key_source.h"
#include "driver/line_editor.h"
#include "driver/redirected_input.h"

namespace lopshear::driver {

namespace {

std::unique_ptr<KeySource> InputFor(platform::Machine& machine, bool stdin_is_console,
                                    const std::optional<std::string>& given_answer) {
  // Tested first, so an answer from the command line wins even when a keyboard is there.
  if (given_answer) return std::make_unique<GivenAnswer>(*given_answer);
  if (stdin_is_console) return std::make_unique<KeyboardKeys>(machine.keyboard());
  return std::make_unique<RedirectedInput>(machine.streams());
}

}  // namespace

std::string PromptLine(platform::Machine& machine, fatal::Termination& termination,
                       Console& console, std::string_view prompt, const AnswerRule& rule,
                       const std::optional<std::string>& given_answer) {
  const bool keyboard = termination.StdinIsConsole() && !given_answer;
  const bool screen_output = termination.StdoutIsConsole();
  // The answer is shown on the screen unless neither stream is the console;
  // with redirected output it also goes to standard output once complete.
  const bool on_screen = keyboard || screen_output;
  std::unique_ptr<KeySource> keys = InputFor(machine, keyboard, given_answer);
  for (;;) {
    console.WriteText(prompt);
    console.WriteText("? ");
    LineEditor editor(console, termination, *keys, on_screen);
    const std::string answer = editor.ReadAnswer();
    if (!screen_output) console.WriteText(answer);
    console.LineEnd();
    // The line end before this went to standard output, but the answer was typed on the screen,
    // which needs one of its own.
    if (keyboard && !screen_output) console.ScreenLineEnd();

    AnswerOutcome outcome = MakeCutOffText(termination, answer, rule);
    if (outcome.kind == AnswerOutcome::Kind::kAccepted) return std::move(outcome.text);
    console.LineEnd();
    // Only an error has a message of its own; a badly formed answer gets just the empty line and
    // the request to start again.
    if (outcome.kind == AnswerOutcome::Kind::kError) {
      console.WriteText(fatal::MessageText(outcome.error));
      console.LineEnd();
    }
    console.PrintLine("Redo from start");
  }
}

}  // namespace lopshear::driver
