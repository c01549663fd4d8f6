#include "driver/answer_rules.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "tests/driver/console_rig.h"

namespace lopshear::driver {
namespace {

TEST(AnswerRulesTest, AnswersAndTheirCutOffTexts) {
  struct Case {
    std::string answer;
    bool well_formed;
    std::string text;
  };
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
    const CutOffAnswer result = CutOffFromAnswer(c.answer);
    EXPECT_EQ(result.well_formed, c.well_formed) << "[" << c.answer << "]";
    if (c.well_formed) {
      EXPECT_EQ(result.text, c.text) << "[" << c.answer << "]";
    }
  }
}

TEST(AnswerRulesTest, InterceptionIsSetOnlyWhileTheResultIsMade) {
  ConsoleRig rig(80, 25, true, false);
  bool intercepting_inside = false;
  const AnswerOutcome outcome =
      MakeCutOffText(rig.termination, "x", [&](std::string_view answer) {
        // FatalError while intercepting comes back instead of ending the run.
        try {
          rig.termination.FatalError(fatal::error::kOutOfStringSpace);
        } catch (const fatal::InterceptedError&) {
          intercepting_inside = true;
        }
        return CutOffFromAnswer(answer);
      });
  EXPECT_TRUE(intercepting_inside);
  EXPECT_EQ(outcome.kind, AnswerOutcome::Kind::kAccepted);
  EXPECT_EQ(outcome.text, "x");
  EXPECT_EQ(rig.RunToEnd([&] { rig.termination.FatalError(fatal::error::kOutOfStringSpace); }),
            fatal::error::kOutOfStringSpace)
      << "the interception is cleared afterwards";
}

TEST(AnswerRulesTest, ErrorWhileMakingTheResultComesBackAsItsCode) {
  struct Case {
    const char* name;
    AnswerRule rule;
  };
  ConsoleRig rig(80, 25, true, false);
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
  EXPECT_EQ(rig.RunToEnd([&] { rig.termination.FatalError(fatal::error::kDiskFull); }),
            fatal::error::kDiskFull);
}

TEST(AnswerRulesTest, NotWellFormedGivesNoText) {
  ConsoleRig rig(80, 25);
  const AnswerOutcome outcome = MakeCutOffText(rig.termination, "04,13,93");
  EXPECT_EQ(outcome.kind, AnswerOutcome::Kind::kNotWellFormed);
}

}  // namespace
}  // namespace lopshear::driver
