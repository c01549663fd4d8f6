/*
 * Runs names through FullFileName and checks the full path, the wildcard mark or the error code
 * that ends the run. Each test fills a table of cases and hands them one by one to the fixture's
 * Check, which turns the end of a run into a code it can compare. Names without a root are
 * completed from the drives the fixture's constructor sets up, so the expected paths depend on C
 * standing in PCB\MAIN and D in its root. The last test leaves the fixture aside and tries
 * IsFileNameCharacter on all 256 byte values.
 */
#include "backup/file_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/backup/backup_fixture.h"

namespace lopshear::backup {
namespace {

namespace error = fatal::error;

// The fields are filled in order, so a case that ends the run gives an empty full path and then
// the code, and a wildcard case must spell out the 0 for the error to reach the fourth field.
struct NameCase {
  std::string name;
  std::string full;  // expected full path, empty when the run ends
  int error = 0;     // expected error code when the run ends
  bool wildcards = false;
};

class FullFileNameTest : public ::testing::Test {
 protected:
  FullFileNameTest() {
    sim.files.AddDrive('C', "PCB\\MAIN");
    sim.files.AddDrive('D', "");
    sim.files.SetCurrentDrive('C');
  }

  // With an error expected only the code is compared, and the path and the mark are left
  // unchecked. Otherwise a run that ended stops this case at the ASSERT, which leaves Check but
  // not the calling loop, so the cases after it are still tried.
  void Check(const NameCase& c) {
    SCOPED_TRACE("name: " + c.name);
    FullPath full;
    auto code = sim.EndCode([&] { full = FullFileName(sim.machine.files(), sim.termination, c.name); });
    if (c.error != 0) {
      EXPECT_EQ(code, c.error);
      return;
    }
    ASSERT_FALSE(code.has_value()) << "ended with " << *code;
    EXPECT_EQ(full.path, c.full);
    EXPECT_EQ(full.wildcards, c.wildcards);
  }

  sim::BackupMachine sim;
};

TEST_F(FullFileNameTest, DrivesAndCurrentDirectories) {
  const std::vector<NameCase> cases = {
      {"C:\\PCB\\MAIN\\CALLER", "C:\\PCB\\MAIN\\CALLER"},
      {"c:\\pcb\\caller", "C:\\PCB\\CALLER"},
      {"PCB\\CALLER", "C:\\PCB\\MAIN\\PCB\\CALLER"},
      {"\\CALLER", "C:\\CALLER"},
      {"d:caller", "D:\\CALLER"},
      {"C:", "C:\\PCB\\MAIN\\"},
      {"", "C:\\PCB\\MAIN\\"},
      {"D:", "D:\\"},
      // A drive that does not exist: only its current directory is asked for.
      {"Q:PCB\\CALLER", "", error::kDeviceUnavailable},
      {"Q:", "", error::kDeviceUnavailable},
      {"Q:\\PCB\\CALLER", "Q:\\PCB\\CALLER"},
      // A drive character that is no letter names no drive.
      {"1:CALLER", "", error::kDeviceUnavailable},
      {"@:CALLER", "", error::kDeviceUnavailable},
      {"1:\\CALLER", "1:\\CALLER"},
      {"+:\\CALLER", "", error::kBadFileName},
      {"\t:\\CALLER", "", error::kBadFileName},
  };
  for (const auto& c : cases) Check(c);
}

TEST_F(FullFileNameTest, CharacterRules) {
  // The name holding a NUL is built with its length of 8, since a plain literal would stop at the
  // NUL and test only "\PCB\A".
  const std::vector<NameCase> cases = {
      {"C:/PCB/CALLER", "C:/PCB/CALLER"},
      {"C:\\PCB\\MY LOG", "C:\\PCB\\MY LOG"},
      {"C:\\PCB\\\x82\xE9", "C:\\PCB\\\x82\xE9"},
      {"C:\\PCB\\A+B", "", error::kBadFileName},
      {"C:\\PCB\\A;B", "", error::kBadFileName},
      {"C:\\PCB\\A\tB", "", error::kBadFileName},
      {"C:\\PCB:CALLER", "", error::kBadFileName},
      {"\\PCB\\A\"B", "", error::kBadFileName},
      {"\\PCB\\A,B", "", error::kBadFileName},
      {"\\PCB\\A<B", "", error::kBadFileName},
      {"\\PCB\\A=B", "", error::kBadFileName},
      {"\\PCB\\A>B", "", error::kBadFileName},
      {"\\PCB\\A[B", "", error::kBadFileName},
      {"\\PCB\\A]B", "", error::kBadFileName},
      {"\\PCB\\A|B", "", error::kBadFileName},
      {std::string("\\PCB\\A\0B", 8), "", error::kBadFileName},
      {"\\PCB\\A\x1F", "", error::kBadFileName},
  };
  for (const auto& c : cases) Check(c);
}

TEST_F(FullFileNameTest, DotComponents) {
  const std::vector<NameCase> cases = {
      {"C:\\PCB\\MAIN\\..\\CALLER", "C:\\PCB\\CALLER"},
      {"C:\\..\\CALLER", "", error::kBadFileName},
      {"..\\CALLER", "C:\\PCB\\CALLER"},
      {"..\\..\\CALLER", "C:\\CALLER"},
      {"..\\..\\..\\CALLER", "", error::kBadFileName},
      {"D:..\\CALLER", "", error::kBadFileName},
      {"C:\\PCB\\.\\CALLER", "C:\\PCB\\CALLER"},
      {"C:\\PCB/./CALLER", "C:\\PCB/CALLER"},
      {"C:\\PCB\\X/../CALLER", "C:\\PCB\\CALLER"},
      {"C:\\PCB\\MAIN\\..", "C:\\PCB\\"},
      {"C:\\PCB\\.", "C:\\PCB\\"},
      {"C:\\..", "", error::kBadFileName},
      {"C:\\PCB\\...\\CALLER", "", error::kBadFileName},
      {"C:\\PCB\\...", "", error::kBadFileName},
      {"C:\\PCB\\.X", "", error::kBadFileName},
      {"C:\\PCB\\..X\\CALLER", "", error::kBadFileName},
      {"C:\\PCB\\A.B.C", "", error::kBadFileName},
      {"C:\\PCB\\CALLER.", "C:\\PCB\\CALLER."},
  };
  for (const auto& c : cases) Check(c);
}

TEST_F(FullFileNameTest, EightDotThreeLimits) {
  // A ninth character without a dot starts the extension: CALLERLOGTXTX gives CALLERLO, then GTX,
  // and the last TX is dropped. The dot put in this way counts as the component's one dot, so
  // CALLERLOG.TXT ends the run at its own dot.
  const std::vector<NameCase> cases = {
      {"C:\\PCB\\CALLERLOG", "C:\\PCB\\CALLERLO.G"},
      {"C:\\PCB\\CALLERLOG.TXT", "", error::kBadFileName},
      {"C:\\PCB\\CALLER.LOGS", "C:\\PCB\\CALLER.LOG"},
      {"C:\\PCB\\CALLERLOGTXTX", "C:\\PCB\\CALLERLO.GTX"},
      {"C:\\PCB\\CALLER.LOGS.X", "", error::kBadFileName},
      {"C:\\DIRECTORYX\\CALLER", "C:\\DIRECTOR.YX\\CALLER"},
      {"C:\\12345678.123", "C:\\12345678.123"},
  };
  for (const auto& c : cases) Check(c);
}

TEST_F(FullFileNameTest, WildcardMarkFollowsTheLastComponent) {
  const std::vector<NameCase> cases = {
      {"C:\\PCB\\CALL*", "C:\\PCB\\CALL*", 0, true},
      {"C:\\PCB\\CALLE?", "C:\\PCB\\CALLE?", 0, true},
      {"C:\\PCB\\*.*", "C:\\PCB\\*.*", 0, true},
      {"C:\\PC?\\CALLER", "C:\\PC?\\CALLER", 0, false},
      {"C:\\PCB\\*\\..", "C:\\PCB\\", 0, false},
      {"C:\\PCB\\CALLERLOG*", "C:\\PCB\\CALLERLO.G*", 0, true},
  };
  for (const auto& c : cases) Check(c);
}

TEST_F(FullFileNameTest, LengthLimit) {
  std::string base = "C:";
  for (int i = 0; i < 14; ++i) base += "\\ABCDEFGH";
  // "C:" and 14 times 9 characters make 128. One more character, 129 in all, is still taken, and
  // the 130th ends the run.
  ASSERT_EQ(base.size(), 128u);
  Check({base + "\\", base + "\\"});
  Check({base + "\\A", "", error::kBadFileName});
  // Dropped extension characters do not count.
  std::string short_base = "C:";
  for (int i = 0; i < 13; ++i) short_base += "\\ABCDEFGH";  // 119
  // 133 characters are given, but the four W are dropped and the path comes to 119 + 10 = 129,
  // just within the limit.
  Check({short_base + "\\ABCDE.XYZWWWW", short_base + "\\ABCDE.XYZ"});
  // The two dots count while they are taken, before they drop a component.
  Check({base + "\\..\\X", "", error::kBadFileName});
}

TEST_F(FullFileNameTest, LongCurrentDirectoryCountsTowardsTheLimit) {
  std::string directory;
  // 15 names of 8 characters and the 14 backslashes between them make 134.
  for (int i = 0; i < 15; ++i) directory += i ? "\\ABCDEFGH" : "ABCDEFGH";
  sim.files.AddDrive('E', directory);  // "E:\" + 134 characters
  Check({"E:X", "", error::kBadFileName});
}

TEST_F(FullFileNameTest, DeviceFailureWhileReadingTheCurrentDirectory) {
  sim.machine.faults().FailCallOfKind(sim::FileCall::kCurrentDirectory, 0, sim::DiskNotReady());
  Check({"CALLER", "", error::kDiskNotReady});
}

TEST(FileNameCharacterTest, ControlAndForbiddenCharactersOnly) {
  const std::string forbidden = "\"+,:;<=>[]|";
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int c = 0; c < 256; ++c) {
    const bool expected = c >= 32 && forbidden.find(static_cast<char>(c)) == std::string::npos;
    EXPECT_EQ(IsFileNameCharacter(static_cast<unsigned char>(c)), expected) << c;
  }
}

}  // namespace
}  // namespace lopshear::backup
