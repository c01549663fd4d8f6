// Logs, arguments and settings that no board would write: none crashes, and
// each ends as specified with the log or its backup whole.
#include <gtest/gtest.h>

#include <random>

#include "tests/reliability/whole_run.h"

namespace lopshear::reliability {
namespace {

std::string RandomBytes(std::mt19937& random, std::size_t length) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(random));
  return bytes;
}

// Either the run failed with a report and left the log as it was, or it
// succeeded with the backup whole (the new log may be longer than the old:
// every line end becomes CR LF). Nothing of the run stays open or in the
// folder.
void ExpectEndedSoundly(const Outcome& outcome, const std::string& original) {
  const bool backup_whole = outcome.backup_exists && outcome.backup == original;
  if (outcome.status == 0) {
    EXPECT_TRUE(backup_whole);
    EXPECT_TRUE(outcome.log_exists);
  } else {
    EXPECT_TRUE(EndsWithReport(outcome.out)) << outcome.out;
    EXPECT_TRUE(outcome.log_exists && outcome.log == original) << "the log is not as it was";
  }
  EXPECT_EQ(outcome.open_handles, 0u);
  EXPECT_FALSE(outcome.hidden_file_left);
}

TEST(BadInput, LogsOfRandomBytes) {
  std::mt19937 random(4913);
  std::uniform_int_distribution<std::size_t> length(0, 40000);
  for (int i = 0; i < 25; ++i) {
    RunSetup setup;
    setup.log = RandomBytes(random, length(random));
    SCOPED_TRACE("log " + std::to_string(i) + " of " + std::to_string(setup.log.size()) + " bytes");
    ExpectEndedSoundly(RunOnce(setup), setup.log);
  }
}

struct OddLog {
  const char* name;
  std::string log;
  int status;  // the exit status the run must end with
};

TEST(BadInput, OddLogsEndAsTheTextFilesRulesSay) {
  const std::string date = "01-02-93 (10:00) CALLER";
  const std::vector<OddLog> logs = {
      {"line over the limit without a line end", std::string(40000, 'x'), 5},
      {"line of exactly 32766 bytes", std::string(32766, 'x') + "\r\n", 0},
      {"line of 32767 bytes", std::string(32767, 'x') + "\r\n", 5},
      {"NUL bytes", date + "\r\n\0\0\0\r\n" + std::string("a\0b", 3) + "\r\n", 0},
      // A log is a DOS text: what follows an end mark, or bare line feeds,
      // refuse it before anything is copied.
      {"end mark in the middle", date + "\r\nkept\r\n\x1a" + "after the mark\r\n", 96},
      {"end marks and line ends after the end mark", date + "\r\nkept\r\n\x1a\x1a\r\n\x1a", 0},
      {"lines of 255 and 256 bytes", date + "\r\n" + std::string(255, 'y') + "\r\n" +
                                         std::string(256, 'z') + "\r\n", 0},
      {"CR without LF", date + "\rdetail\rmore\r", 0},
      {"LF without CR", date + "\ndetail\nmore\n", 96},
      {"LF without CR after the first line end", date + "\r\ndetail\nmore\n", 96},
      {"empty log", "", 0},
      {"only blanks", std::string(5000, ' '), 0},
  };
  for (const OddLog& odd : logs) {
    SCOPED_TRACE(odd.name);
    RunSetup setup;
    setup.log = odd.log;
    const Outcome outcome = RunOnce(setup);
    EXPECT_EQ(outcome.status, odd.status) << outcome.out;
    ExpectEndedSoundly(outcome, odd.log);
  }
}

TEST(BadInput, ArgumentsOfEveryLength) {
  const std::string log = "01-02-93 (10:00) CALLER\r\n";
  for (std::size_t length = 0; length <= 300; length += 7) {
    RunSetup setup;
    setup.log = log;
    setup.tail = "C:\\" + std::string(length, 'A');
    const Outcome outcome = RunOnce(setup);
    SCOPED_TRACE("name of " + std::to_string(length));
    if (outcome.status != 0) {
      EXPECT_TRUE(EndsWithReport(outcome.out)) << outcome.out;
    }
    EXPECT_EQ(outcome.log, log);  // CALLER is never the file named here
  }
}

TEST(BadInput, EveryByteValueInTheArgument) {
  const std::string log = "01-02-93 (10:00) CALLER\r\n";
  for (int byte = 1; byte <= 255; ++byte) {
    RunSetup setup;
    setup.log = log;
    setup.tail = std::string("C:\\CAL") + static_cast<char>(byte) + "LER";
    const Outcome outcome = RunOnce(setup);
    SCOPED_TRACE("byte " + std::to_string(byte));
    EXPECT_NE(outcome.status, 0);
    EXPECT_TRUE(EndsWithReport(outcome.out)) << outcome.out;
    EXPECT_EQ(outcome.log, log);
  }
}

TEST(BadInput, ComspecOfRandomBytes) {
  std::mt19937 random(1993);
  std::uniform_int_distribution<std::size_t> length(0, 300);
  const std::string log = "01-02-93 (10:00) CALLER\r\n";
  for (int i = 0; i < 40; ++i) {
    RunSetup setup;
    setup.log = log;
    std::string comspec = RandomBytes(random, length(random));
    setup.environment = {"COMSPEC=" + comspec};
    const Outcome outcome = RunOnce(setup);
    ExpectEndedSoundly(outcome, log);
  }
}

}  // namespace
}  // namespace lopshear::reliability
