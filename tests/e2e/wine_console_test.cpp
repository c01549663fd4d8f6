// The Windows program on wine's console, driven as a terminal: wine in a
// pseudo-terminal draws the console's cells as terminal output, read back
// through the terminal emulator. Runs only when LOPSHEAR_WINE_PROGRAM names
// the Windows build and WINEPREFIX a wine prefix (scripts/windows-test).
// Wine leaves the terminal's own echo on, so keys typed show twice on the
// terminal: rows after typed keys are not compared here (the console's
// cells are checked by the Windows host's own tests).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/e2e/caller_log_fixture.h"
#include "tests/e2e/expected_screens.h"
#include "tests/e2e/pty_session.h"

namespace lopshear::e2e {
namespace {

constexpr int kBrightWhite = 15;

// The wine loader, found on PATH as a shell would find it.
std::string WineOnPath() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/wine";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

class WineConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* program = std::getenv("LOPSHEAR_WINE_PROGRAM");
    const char* prefix = std::getenv("WINEPREFIX");
    wine_ = WineOnPath();
    if (program == nullptr || prefix == nullptr || wine_.empty()) GTEST_SKIP() << "no Windows build under wine";
    program_ = program;
    // Drive S: of the wine prefix is the scratch folder.
    drive_link_ = std::string(prefix) + "/dosdevices/s:";
    std::filesystem::remove(drive_link_);
    std::filesystem::create_directory_symlink(scratch.path(), drive_link_);
    log = CallerLog(YearBoundaryEntries());
    scratch.Write("CALLER", log);
  }
  void TearDown() override {
    if (!drive_link_.empty()) std::filesystem::remove(drive_link_);
  }
  SessionOptions Options() const {
    SessionOptions options;
    options.program = wine_;
    options.arguments = {program_, "S:\\CALLER"};
    options.directory = scratch.path();
    options.environment = {"WINEDEBUG=-all"};
    return options;
  }
  // The backup, whatever case wine's COPY gave its name.
  std::string Backup() const {
    return scratch.Exists("CALLER.BAK") ? scratch.Read("CALLER.BAK") : scratch.Read("caller.bak");
  }

  ScratchDirectory scratch;
  std::string log;
  std::string wine_;
  std::string program_;
  std::string drive_link_;
};

TEST_F(WineConsole, PromptAnsweredAtTheKeyboardTrimsTheLog) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
  EXPECT_EQ(session.Row(1), kBanner);
  EXPECT_EQ(session.Foreground(1, 1), kBrightWhite);
  EXPECT_EQ(session.WaitForExit(300), -1) << "still waiting for the answer";
  // A typo put right with Backspace, as the line editor takes it.
  session.Send("01-01-94\x7f" "3\r");
  ASSERT_EQ(session.WaitForExit(), 0) << session.ScreenText();
  EXPECT_TRUE(session.WaitForText("Caller Log Lopsheared.", 2000)) << session.ScreenText();
  EXPECT_EQ(Backup(), log);
  EXPECT_EQ(scratch.Read("CALLER"), Trimmed(YearBoundaryEntries(), 2));
}

// Ctrl-C at the prompt is the break of the line editor (wine's console
// signals it; the program takes the signal as the key), and the key wait
// follows; the log stays beside its backup.
TEST_F(WineConsole, CtrlCAtThePromptIsABreak) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText(kPromptRow)) << session.ScreenText();
  session.Send("\x03");
  ASSERT_TRUE(session.WaitForText("*Break*")) << session.ScreenText();
  ASSERT_TRUE(session.WaitForText("Hit any key to return to system")) << session.ScreenText();
  EXPECT_EQ(session.PressKeyUntilExit(), 130) << session.ScreenText();
  // The reason line on the console once the run has ended, below the wait.
  ASSERT_TRUE(session.WaitForText("lopshear: *Break*: ", 2000)) << session.ScreenText();
  int wait_row = 0;
  int reason_row = 0;
  for (int row = 1; row <= 25; ++row) {
    if (session.Row(row).find("Hit any key to return to system") != std::string::npos) wait_row = row;
    if (session.Row(row).starts_with("lopshear: *Break*: ")) reason_row = row;
  }
  EXPECT_GT(reason_row, wait_row) << session.ScreenText();
  EXPECT_EQ(scratch.Read("CALLER"), log);
  EXPECT_EQ(Backup(), log);
}

}  // namespace
}  // namespace lopshear::e2e
