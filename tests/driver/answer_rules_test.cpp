/*
 * Checks how a typed answer becomes the cut-off text, in three layers. CutOffTextFromAnswer
 * handles blanks, double quotes and commas; CutOffFromAnswer accepts only a date or blanks;
 * MakeCutOffText runs such a rule while fatal errors are intercepted and gives back an outcome.
 * The tests of the last layer use a ConsoleRig, whose RunToEnd shows whether a later error ends
 * the run again.
 */
#include "driver/answer_rules.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "tests/driver/console_rig.h"

namespace lopshear::driver {
namespace {

TEST(AnswerRulesTest, AnswersAndTheirTexts) {
  struct Case {
    std::string answer;
    bool well_formed;
    std::string text;
  };
  // A first double quote makes commas and blanks text up to the next quote or the end, and only
  // blanks may follow the closing one. In the last case the literal is in two parts because \x0013
  // would be read as a single escape; the length 5 keeps the NUL.
  const Case cases[] = {
      {"04-13-93", true, "04-13-93"},
      {"   04-13-93   ", true, "04-13-93"},
      {"\"04-13-93\"", true, "04-13-93"},
      {"  \"04-13-93\"  ", true, "04-13-93"},
      {"\"04-13-93", true, "04-13-93"},           // no closing double quote
      {"\" 04-13-93 \"", true, " 04-13-93 "},     // blanks inside quotes stay
      {"\"04,13,93\"", true, "04,13,93"},         // a comma inside quotes is text
      {"\"04,13,93", true, "04,13,93"},
      {"04,13,93", false, ""},
      {"04-13-93,", false, ""},
      {",", false, ""},
      {"\"04-13-93\"x", false, ""},
      {"\"04-13-93\" x", false, ""},
      {"\"04-13-93\",", false, ""},
      {"\"\"", true, ""},
      {"\"", true, ""},
      {"", true, ""},
      {"     ", true, ""},
      {"04 13 93", true, "04 13 93"},             // inner blanks stay
      {"04-13\"93\"", true, "04-13\"93\""},       // a double quote not first is text
      {"04-13-93 \t", true, "04-13-93 \t"},       // only blanks are trimmed
      {"\t04-13-93", true, "\t04-13-93"},         // only blanks are skipped
      {std::string("04\x00" "13", 5), true, std::string("04\x00" "13", 5)},
  };
  for (const Case& c : cases) {
    const CutOffAnswer result = CutOffTextFromAnswer(c.answer);
    EXPECT_EQ(result.well_formed, c.well_formed) << "[" << c.answer << "]";
    // The text of a refused answer is left open, so the empty strings in the table are not
    // checked.
    if (c.well_formed) {
      EXPECT_EQ(result.text, c.text) << "[" << c.answer << "]";
    }
  }
}

// The prompt takes only a date or nothing: every other text would drop
// entries by the order of texts.
TEST(AnswerRulesTest, CutOffIsADateOrBlanks) {
  struct Case {
    std::string answer;
    bool well_formed;
  };
  // Blanks and quotes go first, then the text must begin with a date. So "04-13-93,x" in quotes
  // passes, while a blank kept by the quotes puts the date out of place and fails. Month and day
  // take one or two digits, the year two or four: 04-13-93 may be followed by " extra" but not by
  // another digit, as in 04-13-931.
  const Case cases[] = {
      {"04-13-93", true},      {"4-13-93", true},         {"4-1-93", true},
      {"04-13-1993", true},    {"12-31-99", true},        {"01-01-00", true},
      {"04-13-93 extra", true},                           // begins with a date
      {"\"04-13-93,x\"", true}, {"", true},               {"   ", true},
      {"\"   \"", true},        {"\"\"", true},
      {"13-01-25", false},     {"00-10-25", false},       {"09-32-25", false},
      {"09-00-25", false},     {"9/25/25", false},        {"2025-09-25", false},
      {"abc", false},          {"04-13-931", false},      {"04-13-993", false},
      {"04-13-9", false},      {"04-13", false},          {"004-13-93", false},
      {" x04-13-93", false},   {"\" 04-13-93\"", false}, {"\"04,13,93\"", false},
      {"04,13,93", false},     {"\t04-13-93", false},
  };
  for (const Case& c : cases) {
    const CutOffAnswer result = CutOffFromAnswer(c.answer);
    EXPECT_EQ(result.well_formed, c.well_formed) << "[" << c.answer << "]";
  }
  EXPECT_EQ(CutOffFromAnswer("  04-13-93  ").text, "04-13-93");
}

TEST(AnswerRulesTest, InterceptionIsSetOnlyWhileTheResultIsMade) {
  ConsoleRig rig(80, 25, true, false);
  bool intercepting_inside = false;
  const AnswerOutcome outcome =
      MakeCutOffText(rig.termination, "x", [&](std::string_view answer) {
        // FatalError while intercepting comes back instead of ending the run.
        try {
          // The rule raises the error itself, as there is no other way to see from inside whether
          // interception is set.
          rig.termination.FatalError(fatal::error::kOutOfStringSpace);
        } catch (const fatal::InterceptedError&) {
          intercepting_inside = true;
        }
        return CutOffTextFromAnswer(answer);
      });
  EXPECT_TRUE(intercepting_inside);
  EXPECT_EQ(outcome.kind, AnswerOutcome::Kind::kAccepted);
  EXPECT_EQ(outcome.text, "x");
  // RunToEnd gives -1 for a body that does not end the run, so getting the code back proves that
  // the same call ends it once more.
  EXPECT_EQ(rig.RunToEnd([&] { rig.termination.FatalError(fatal::error::kOutOfStringSpace); }),
            fatal::error::kOutOfStringSpace)
      << "the interception is cleared afterwards";
}

TEST(AnswerRulesTest, ErrorWhileMakingTheResultComesBackAsItsCode) {
  struct Case {
    const char* name;
    AnswerRule rule;
  };
  // The rig stands before the table because the second rule refers to it. Standard output is not
  // the console here, so a report would turn up in out().
  ConsoleRig rig(80, 25, true, false);
  // The two ways out of a rule lead to the same code: a C++ allocation failure is translated, and
  // an intercepted error brings its own.
  const Case cases[] = {
      {"text storage exhausted", [](std::string_view) -> CutOffAnswer { throw std::bad_alloc(); }},
      {"an error raised inside",
       [&](std::string_view) -> CutOffAnswer {
         rig.termination.FatalError(fatal::error::kOutOfStringSpace);
       }},
  };
  for (const Case& c : cases) {
    const AnswerOutcome outcome = MakeCutOffText(rig.termination, "04-13-93", c.rule);
    EXPECT_EQ(outcome.kind, AnswerOutcome::Kind::kError) << c.name;
    EXPECT_EQ(outcome.error, fatal::error::kOutOfStringSpace) << c.name;
    EXPECT_EQ(rig.out(), "") << c.name << ": no report, the run goes on";
  }
  // Interception must be cleared after a rule that failed too, not only after one that returned.
  EXPECT_EQ(rig.RunToEnd([&] { rig.termination.FatalError(fatal::error::kDiskFull); }),
            fatal::error::kDiskFull);
}

TEST(AnswerRulesTest, NotWellFormedGivesNoText) {
  ConsoleRig rig(80, 25);
  // No rule is passed, so this tests the default. The first answer fails because of its commas;
  // the second has no such mistake and fails only because 13 is no month, which shows that the
  // default includes the date check.
  for (const char* answer : {"04,13,93", "13-01-25"}) {
    const AnswerOutcome outcome = MakeCutOffText(rig.termination, answer);
    EXPECT_EQ(outcome.kind, AnswerOutcome::Kind::kNotWellFormed) << answer;
  }
}

}  // namespace
}  // namespace lopshear::driver
