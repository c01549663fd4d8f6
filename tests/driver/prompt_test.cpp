/*
 * Drives PromptLine on a simulated console and checks the text it returns, the screen rows and the
 * bytes on standard output. PromptRig prepares the console; a test queues its keys or standard
 * input first, because the prompt reads them while it runs, and looks at the result afterwards.
 * Prompt serves runs that come back with an answer, PromptToEnd also those that a break or an
 * error ends. One test reads RedirectedInput directly, and another counts cell writes to see how
 * drawing is grouped.
 */
#include "driver/date_prompt.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>

#include "driver/redirected_input.h"
#include "platform/pc_keys.h"
#include "tests/driver/console_rig.h"

namespace lopshear::driver {
namespace {

using platform::CursorPosition;

constexpr const char* kPrompt = "Date to delete prior to (format is MM-DD-YY) : ";
// The prompt text has 47 characters and the question mark and blank add two, so an answer begins
// in column 50 of an 80-column row.
const std::string kPromptRow = std::string(kPrompt) + "? ";

struct PromptRig : ConsoleRig {
  PromptRig(bool stdin_console = true, bool stdout_console = true, int width = 80)
      : ConsoleRig(width, 25, stdin_console, stdout_console) {
    console.ClearScreen();
    console.SetColour(14);
  }

  std::string Prompt(const AnswerRule& rule = CutOffFromAnswer) {
    return PromptLine(machine, termination, console, kPrompt, rule);
  }
  // The cut-off text, or nothing when the prompt ended the run.
  std::optional<std::string> PromptToEnd() {
    std::optional<std::string> result;
    // The assignment inside the lambda is reached only if Prompt returns. When the run ends
    // instead, result stays empty, which is how a test tells an ended run from an empty answer.
    ended_with = RunToEnd([&] { result = Prompt(); });
    return result;
  }
  int ended_with = -1;
};

TEST(PromptTest, AnswerStartsBehindQuestionMarkAndBlank) {
  PromptRig rig;
  rig.keyboard().Type("04-13-93\r");
  EXPECT_EQ(rig.Prompt(), "04-13-93");
  EXPECT_EQ(rig.screen().RowText(1), kPromptRow + "04-13-93");
  EXPECT_EQ(rig.screen().At(1, 49).character, ' ');
  EXPECT_EQ(rig.screen().At(1, 50).character, '0');
  EXPECT_EQ(rig.screen().At(1, 50).attribute, 14);
  EXPECT_EQ(rig.screen().At(1, 1).attribute, 14);
  EXPECT_EQ(rig.console.Position(), (CursorPosition{2, 1})) << "the row is ended";
}

// The 60 dots leave 20 columns, too few for the 47 characters of the prompt. It still starts
// behind the dots and breaks at the edge; moving to a new row first would leave only the dots in
// row 1.
TEST(PromptTest, PromptIsWrittenWithoutTheFitRule) {
  PromptRig rig;
  rig.console.WriteText(std::string(60, '.'));
  rig.keyboard().Type("\r");
  EXPECT_EQ(rig.Prompt(), "");
  EXPECT_EQ(rig.screen().RowText(1), std::string(60, '.') + std::string(kPrompt).substr(0, 20));
}

TEST(PromptTest, AnswersAndResultsThroughTheWholePrompt) {
  struct Case {
    std::string typed;
    std::string result;
  };
  // A quote that is never closed is accepted. A comma inside quotes stays in the result; outside
  // quotes it makes the answer ill-formed, as the next test shows.
  const Case cases[] = {
      {"04-13-93", "04-13-93"},         {"   04-13-93   ", "04-13-93"},
      {"\"04-13-93\"", "04-13-93"},     {"\"04-13-93", "04-13-93"},
      {"\"04-13-93,x\"", "04-13-93,x"}, {"", ""},
      {"04-13-93\x1C", "04-13-93"},     // Right at the end adds a blank, trimmed again
  };
  for (const Case& c : cases) {
    PromptRig rig;
    rig.keyboard().Type(c.typed + "\r");
    EXPECT_EQ(rig.Prompt(), c.result) << c.typed;
    EXPECT_EQ(rig.screen().RowText(3), "") << c.typed << ": asked once";
  }
}

TEST(PromptTest, RedoFromStartAfterAnAnswerThatIsNotWellFormed) {
  for (const std::string rejected : {"04,13,93", "\"04-13-93\" x"}) {
    PromptRig rig;
    rig.keyboard().Type(rejected + "\r");
    rig.keyboard().Type("04-13-93\r");
    EXPECT_EQ(rig.Prompt(), "04-13-93") << rejected;
    EXPECT_EQ(rig.screen().RowText(1), kPromptRow + rejected);
    EXPECT_EQ(rig.screen().RowText(2), "");
    EXPECT_EQ(rig.screen().RowText(3), "Redo from start");
    EXPECT_EQ(rig.screen().RowText(4), kPromptRow + "04-13-93") << "a fresh, empty answer";
    EXPECT_EQ(rig.console.Position(), (CursorPosition{5, 1}));
  }
}

// Insert mode is switched on before the first answer is refused. In the second, Home and then 1
// must overwrite the x and give 1-1-93; insert mode carried over would give 1x-1-93.
TEST(PromptTest, RedoStartsAFreshEditor) {
  PromptRig rig;
  rig.keyboard().Type("a,b");
  rig.keyboard().Type(platform::Key{0, platform::pc_key::kInsert});
  rig.keyboard().Type("\r");
  rig.keyboard().Type("x-1-93");
  rig.keyboard().Type(platform::Key{0, platform::pc_key::kHome});
  rig.keyboard().Type("1\r");
  EXPECT_EQ(rig.Prompt(), "1-1-93") << "insert mode is off again";
}

TEST(PromptTest, ErrorWhileMakingTheResultShowsItsMessageAndAsksAgain) {
  PromptRig rig;
  int calls = 0;
  // Throws on its first call and then behaves as the default rule. The prompt has to catch the
  // exception itself, since one that escaped would leave the second answer unread.
  const AnswerRule failing_once = [&](std::string_view answer) {
    if (++calls == 1) throw std::bad_alloc();
    return CutOffFromAnswer(answer);
  };
  rig.keyboard().Type("04-13-93\r");
  rig.keyboard().Type("05-01-94\r");
  EXPECT_EQ(rig.Prompt(failing_once), "05-01-94");
  EXPECT_EQ(rig.screen().RowText(1), kPromptRow + "04-13-93");
  EXPECT_EQ(rig.screen().RowText(2), "");
  EXPECT_EQ(rig.screen().RowText(3), "Out of string space");
  EXPECT_EQ(rig.screen().RowText(4), "Redo from start");
  EXPECT_EQ(rig.screen().RowText(5), kPromptRow + "05-01-94");
}

TEST(PromptTest, RedoRowsScrollTheWindow) {
  PromptRig rig;
  // Ten refusals of three rows each make 30, so the last answer is the 31st row written and the
  // cursor goes on to the 32nd. Scrolling by eight puts that answer on row 23; row 25 lies outside
  // the window and stays empty.
  for (int i = 0; i < 10; ++i) rig.keyboard().Type("1,2\r");
  rig.keyboard().Type("1-2-93\r");
  EXPECT_EQ(rig.Prompt(), "1-2-93");
  EXPECT_EQ(rig.screen().RowText(23), kPromptRow + "1-2-93");
  EXPECT_EQ(rig.screen().RowText(22), "Redo from start");
  EXPECT_EQ(rig.screen().RowText(25), "");
}

TEST(PromptTest, BreakWritesBreakRightBehindTheAnswer) {
  PromptRig rig;
  rig.keyboard().Type("04-1\x03");
  rig.keyboard().Pause();
  rig.keyboard().Type("k");
  EXPECT_EQ(rig.PromptToEnd(), std::nullopt);
  EXPECT_EQ(rig.ended_with, fatal::kBreakNote);
  EXPECT_EQ(rig.screen().RowText(1), kPromptRow + "04-1*Break*");
  EXPECT_EQ(rig.screen().RowText(2), "Hit any key to return to system");
}

TEST(PromptTest, BreakWaitingBeforeThePromptEndsTheRunAtOnce) {
  PromptRig rig;
  rig.keyboard().Type(platform::Key{0, 0});
  rig.keyboard().Type("04-13-93\r");
  rig.keyboard().Pause();
  rig.keyboard().Type("k");
  EXPECT_EQ(rig.PromptToEnd(), std::nullopt);
  EXPECT_EQ(rig.screen().RowText(1), kPromptRow + "*Break*");
  EXPECT_EQ(rig.keyboard().keys_read(), 2u) << "the break key and the key of the key wait";
}

// Which stream shows the prompt and the answer, by the console flags.
TEST(PromptTest, RedirectedStreams) {
  struct Case {
    const char* name;
    bool stdin_console;
    bool stdout_console;
    std::string screen_row_1;
    std::string stdout_bytes;
    CursorPosition screen_position;
  };
  // With only the output redirected, the typed answer is still echoed on the screen but without
  // the prompt, so it starts in column 1. With both redirected nothing is drawn and the cursor
  // stays at 1,1.
  const Case cases[] = {
      {"keyboard and screen", true, true, kPromptRow + "04-13-93", "", {2, 1}},
      {"input redirected", false, true, kPromptRow + "04-13-93", "", {2, 1}},
      {"output redirected", true, false, "04-13-93", kPromptRow + "04-13-93\r\n", {2, 1}},
      {"both redirected", false, false, "", kPromptRow + "04-13-93\r\n", {1, 1}},
  };
  for (const Case& c : cases) {
    PromptRig rig(c.stdin_console, c.stdout_console);
    // A mistake corrected on the way: only the finished answer is written.
    const std::string typed = "04-13-9x\b3\r";
    if (c.stdin_console) {
      rig.keyboard().Type(typed);
    } else {
      rig.streams().SetStdin(typed + "\n");
    }
    EXPECT_EQ(rig.Prompt(), "04-13-93") << c.name;
    EXPECT_EQ(rig.screen().RowText(1), c.screen_row_1) << c.name;
    EXPECT_EQ(rig.out(), c.stdout_bytes) << c.name;
    EXPECT_EQ(rig.console.Position(), c.screen_position) << c.name;
  }
}

TEST(PromptTest, RedoWithRedirectedOutputGoesToStandardOutput) {
  PromptRig rig(true, false);
  rig.keyboard().Type("1,2\r04-13-93\r");
  EXPECT_EQ(rig.Prompt(), "04-13-93");
  // Prompt, message and line ends all go to standard output, while the screen gets the echo of the
  // answers alone, on rows that follow each other directly.
  EXPECT_EQ(rig.out(), kPromptRow + "1,2\r\n\r\nRedo from start\r\n" + kPromptRow + "04-13-93\r\n");
  EXPECT_EQ(rig.screen().RowText(1), "1,2");
  EXPECT_EQ(rig.screen().RowText(2), "04-13-93");
}

// Line ends of redirected input: a carriage return accepts; so does a line
// feed that does not directly follow one; input that ends first is error 62.
TEST(PromptTest, RedirectedInputLineEnds) {
  struct Case {
    const char* name;
    std::string input;
    std::optional<std::string> result;  // nothing: error 62
  };
  // If the line feed of a CR LF counted, the case that refuses "1,2" would take it as an empty
  // answer and return "" instead of the date; with two bare line feeds the second does just that.
  // The NUL case states its length of 10 because the byte would otherwise end the string early.
  const Case cases[] = {
      {"carriage return", "04-13-93\r", "04-13-93"},
      {"line feed alone", "04-13-93\n", "04-13-93"},
      {"carriage return and line feed", "04-13-93\r\n", "04-13-93"},
      {"empty line", "\n", ""},
      {"CR LF accepts once: the line feed is not a second answer", "1,2\r\n04-13-93\r\n",
       "04-13-93"},
      {"two bare line feeds are two answers", "1,2\n\n", ""},
      {"a line feed after a line feed accepts", "1,2\n\n04\n", ""},
      {"no line end", "04-13-93", std::nullopt},
      {"nothing at all", "", std::nullopt},
      {"only a rejected answer", "1,2\r\n", std::nullopt},
      {"a NUL byte is no key", std::string("04\0-13-93\r", 10), "04-13-93"},
  };
  for (const Case& c : cases) {
    PromptRig rig(false, false);
    rig.streams().SetStdin(c.input);
    const std::optional<std::string> result = rig.PromptToEnd();
    EXPECT_EQ(result, c.result) << c.name;
    if (!c.result) {
      EXPECT_EQ(rig.ended_with, fatal::error::kInputPastEnd) << c.name;
      EXPECT_NE(rig.out().find("\r\nInput past end of file in module LOPSHEAR at address "),
                std::string::npos)
          << c.name;
    }
  }
}

TEST(PromptTest, InputPastEndOnTheScreenFollowsTheAnswer) {
  PromptRig rig(false, true);
  rig.streams().SetStdin("04-13");
  EXPECT_EQ(rig.PromptToEnd(), std::nullopt);
  EXPECT_EQ(rig.ended_with, fatal::error::kInputPastEnd);
  EXPECT_EQ(rig.screen().RowText(1), kPromptRow + "04-13");
  EXPECT_EQ(rig.screen().RowText(2).rfind("Input past end of file in module LOPSHEAR", 0), 0u);
  EXPECT_EQ(rig.screen().RowText(3), "") << "no key wait with redirected input";
}

TEST(PromptTest, BreakFromRedirectedInput) {
  PromptRig rig(false, true);
  rig.streams().SetStdin("04\x03-13-93\r");
  EXPECT_EQ(rig.PromptToEnd(), std::nullopt);
  EXPECT_EQ(rig.ended_with, fatal::kBreakNote);
  EXPECT_EQ(rig.screen().RowText(1), kPromptRow + "04*Break*");
}

TEST(PromptTest, RedirectedInputIsEditedLikeTyping) {
  PromptRig rig(false, true);
  // \x0B is Home and \x12 is Ins. \x1B erases what was entered before it, so only the date behind
  // it remains. The literal is split after \x0B and \x1B because the digits that follow would be
  // read as part of the hex escape.
  rig.streams().SetStdin("93\x0B" "04-13-\x12\t|\x1B" "04-13-93\r");
  EXPECT_EQ(rig.PromptToEnd(), "04-13-93");
  EXPECT_EQ(rig.screen().RowText(1), kPromptRow + "04-13-93");
}

// Redirected input is read ahead only as far as it has arrived: a byte
// still to come is not waited for, so that what came before it is entered
// and drawn first.
TEST(PromptTest, RedirectedInputIsNotReadAheadPastWhatHasArrived) {
  PromptRig rig(false, true);
  rig.streams().SetStdin("ab\r");
  // The pause falls after the first byte, between a and b. Next waits for the b, but Waiting must
  // report false without reading it, which the byte count confirms.
  rig.streams().SetStdinPauses({1});
  RedirectedInput input(rig.streams());
  platform::Key key;
  ASSERT_TRUE(input.Next(key));
  EXPECT_EQ(key.character, 'a');
  EXPECT_FALSE(input.Waiting());
  EXPECT_EQ(rig.streams().stdin_bytes_read(), 1u) << "the b has not come yet";
  ASSERT_TRUE(input.Next(key));
  EXPECT_EQ(key.character, 'b');
  EXPECT_TRUE(input.Waiting());
  ASSERT_TRUE(input.Next(key));
  EXPECT_EQ(key.character, '\r');
  EXPECT_FALSE(input.Waiting()) << "the end of input";
}

// What a slow pipe has delivered is entered and drawn as one group; the
// rest forms the next group when it comes.
TEST(PromptTest, SlowRedirectedInputIsDrawnGroupByGroup) {
  // Ten characters, Home, Ins, then nine inserted in front of them.
  const std::string input = "0123456789\x0B\x12" "01-01-93 \r";
  int writes[2] = {0, 0};
  for (int paused = 0; paused < 2; ++paused) {
    PromptRig rig(false, true);
    rig.streams().SetStdin(input);
    if (paused == 1) rig.streams().SetStdinPauses({16});  // after "01-0"
    const int before = rig.screen().cell_writes();
    EXPECT_EQ(rig.PromptToEnd(), "01-01-93 0123456789");
    writes[paused] = rig.screen().cell_writes() - before;
  }
  // Without the pause, the nine inserted characters and the ten digits behind them are drawn once,
  // 9 + 10 = 19 cells. With it, the groups are 4 + 10 and then 5 + 10, 29 cells in all.
  EXPECT_EQ(writes[1] - writes[0], 10) << "the ten behind the first group drawn once more";
}

TEST(PromptTest, FortyColumnPromptRunsOverTheEdge) {
  PromptRig rig(true, true, 40);
  rig.keyboard().Type("04-13-93\r");
  EXPECT_EQ(rig.Prompt(), "04-13-93");
  // Row 1 takes 40 of the 49 characters and the other nine open row 2, so the answer starts in
  // column 10 there.
  EXPECT_EQ(rig.screen().RowText(1), kPromptRow.substr(0, 40));
  EXPECT_EQ(rig.screen().RowText(2), kPromptRow.substr(40) + "04-13-93");
}

}  // namespace
}  // namespace lopshear::driver
