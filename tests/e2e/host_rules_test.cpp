// Whole runs on host files where the host differs from DOS: links, names
// that differ only in case, pipes and devices, blanks after the name, a
// file-size limit, folders and drives DOS cannot name. After each run the
// log and its backup are checked byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/e2e/batch_run.h"
#include "tests/e2e/caller_log_fixture.h"
#include "tests/e2e/pty_session.h"

namespace lopshear::e2e {
namespace {

class HostRules : public ::testing::Test {
 protected:
  HostRules() : log(CallerLog(YearBoundaryEntries())) {}

  BatchResult Run(std::vector<std::string> arguments, std::string directory = "",
                  std::vector<std::string> environment = {}, long file_size_limit = -1) {
    BatchOptions options;
    options.arguments = std::move(arguments);
    options.directory = directory.empty() ? scratch.path() : directory;
    options.input = "01-01-93\n";
    options.environment = std::move(environment);
    options.unset = {"COMSPEC", "LOPSHEAR_DRIVES"};
    options.file_size_limit = file_size_limit;
    return RunBatch(options);
  }

  static bool Reports(const BatchResult& result, const std::string& message) {
    return result.out.find("\r\n" + message + " in module LOPSHEAR at address ") != std::string::npos;
  }

  ScratchDirectory scratch;
  const std::string log;
  const std::string trimmed = Trimmed(YearBoundaryEntries(), 2);
};

TEST_F(HostRules, ABackupNameThatIsALinkNeverCostsTheLog) {
  struct Case {
    const char* name;
    const char* link_to;  // relative to the scratch folder; nullptr: a hard link to the log
    bool symbolic;
    int status;
    const char* report;
  };
  const Case cases[] = {
      {"symbolic link to the log", "CALLER", true, 92, "Log is its own backup, log kept"},
      {"hard link to the log", "CALLER", false, 92, "Log is its own backup, log kept"},
      // A backup that is a link cannot be replaced: refused before the copy.
      {"symbolic link outside", "outside/VICTIM", true, 90, "Backup not made, log kept"},
      {"dangling symbolic link", "outside/NOWHERE", true, 90, "Backup not made, log kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(scratch.path());
    std::filesystem::create_directory(scratch.path());
    scratch.Write("CALLER", log);
    scratch.Write("outside/VICTIM", "not the board's\n");
    const std::string target = scratch.File(c.link_to);
    const int made = c.symbolic ? symlink(target.c_str(), scratch.File("CALLER.BAK").c_str())
                                : link(target.c_str(), scratch.File("CALLER.BAK").c_str());
    ASSERT_EQ(made, 0);
    const BatchResult result = Run({"C:\\CALLER"});
    EXPECT_EQ(result.status, c.status) << result.out;
    EXPECT_TRUE(Reports(result, c.report)) << result.out;
    EXPECT_EQ(scratch.Read("CALLER"), log);
    EXPECT_EQ(scratch.Read("outside/VICTIM"), "not the board's\n");
    EXPECT_FALSE(scratch.Exists("outside/NOWHERE"));
  }
}

TEST_F(HostRules, NamesThatTwoHostEntriesShareAreLeftAlone) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    const char* argument;
  };
  const Case cases[] = {
      {"two files", "CALLER", "caller", "C:\\CALLER"},
      {"two folders", "MAIN/CALLER", "main/CALLER", "C:\\MAIN\\CALLER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(scratch.path());
    std::filesystem::create_directory(scratch.path());
    scratch.Write(c.first, log);
    scratch.Write(c.second, "the other one\r\n");
    const BatchResult result = Run({c.argument});
    EXPECT_EQ(result.status, 75) << result.out;
    EXPECT_TRUE(Reports(result, "Path/File access error")) << result.out;
    EXPECT_EQ(scratch.Read(c.first), log);
    EXPECT_EQ(scratch.Read(c.second), "the other one\r\n");
    // A second run finds both just as they were.
    EXPECT_EQ(Run({c.argument}).status, 75);
    EXPECT_EQ(scratch.Read(c.first), log);
    EXPECT_EQ(scratch.Read(c.second), "the other one\r\n");
  }
}

TEST_F(HostRules, APipeOrADeviceAsTheLogIsNoFile) {
  ASSERT_EQ(mkfifo(scratch.File("PIPE").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", scratch.File("ZERO").c_str()), 0);
  for (const char* argument : {"C:\\PIPE", "C:\\ZERO"}) {
    SCOPED_TRACE(argument);
    const BatchResult result = Run({argument});
    EXPECT_EQ(result.status, 53) << result.out;
    EXPECT_TRUE(Reports(result, "File not found")) << result.out;
    EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
  }
  struct stat info {};
  ASSERT_EQ(lstat(scratch.File("PIPE").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(HostRules, BlanksAfterTheArgumentArePadding) {
  scratch.Write("CALLER", log);
  const BatchResult result = Run({"C:\\CALLER   "});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("Backing up C:\\CALLER   ...\r\n"), std::string::npos);
  EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
  EXPECT_EQ(scratch.Read("CALLER"), trimmed);
}

TEST_F(HostRules, ACopyCommandOfExactly124CharactersWithTrailingBlanks) {
  // The log directory holds 31 characters, the log path 38 and 32 blanks:
  // 23 + 70 + 31 = 124 characters of command.
  const std::string directory = "C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\A";
  const std::string log_path = directory + "\\CALLER" + std::string(32, ' ');
  ASSERT_EQ(23 + log_path.size() + directory.size(), 124u);
  scratch.Write("ABCDEFGH/ABCDEFGH/ABCDEFGH/A/CALLER", log);
  const BatchResult result = Run({log_path});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(scratch.Read("ABCDEFGH/ABCDEFGH/ABCDEFGH/A/CALLER.BAK"), log);
  EXPECT_EQ(scratch.Read("ABCDEFGH/ABCDEFGH/ABCDEFGH/A/CALLER"), trimmed);
  // One character more is refused before anything is copied.
  const BatchResult longer = Run({log_path + " "});
  EXPECT_EQ(longer.status, 5) << longer.out;
  EXPECT_EQ(scratch.Read("ABCDEFGH/ABCDEFGH/ABCDEFGH/A/CALLER"), trimmed);
}

TEST_F(HostRules, AFileSizeLimitIsAFullDisk) {
  // Lines ended by CR alone come back with CR LF: the new log outgrows the
  // backup, which fits under the limit.
  std::string cr_log = "01-02-93 (10:00) CALLER\r";
  while (cr_log.size() < 20000) cr_log += "a line of the log\r";
  scratch.Write("CALLER", cr_log);
  const BatchResult result = Run({"C:\\CALLER"}, "", {}, 21000);
  EXPECT_EQ(result.status, 61) << result.out;
  EXPECT_TRUE(Reports(result, "Disk full")) << result.out;
  EXPECT_EQ(scratch.Read("CALLER.BAK"), cr_log);
  // The new log that outgrew the limit goes; the log is as it was.
  EXPECT_EQ(scratch.Read("CALLER"), cr_log);
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".lopshear-")) << entry.path();
}

TEST_F(HostRules, AStartFolderDosCannotNameGivesNoRelativeNames) {
  // Before, MAIN\CALLER started here reached the MAIN below the drive's root.
  scratch.Write("Long Folder/MAIN/CALLER", log);
  scratch.Write("MAIN/CALLER", log);
  const BatchResult result =
      Run({"MAIN\\CALLER"}, scratch.File("Long Folder"), {"LOPSHEAR_DRIVES=C=" + scratch.path()});
  EXPECT_EQ(result.status, 68) << result.out;
  EXPECT_TRUE(Reports(result, "Device unavailable")) << result.out;
  EXPECT_EQ(scratch.Read("MAIN/CALLER"), log);
  EXPECT_EQ(scratch.Read("Long Folder/MAIN/CALLER"), log);
  EXPECT_FALSE(scratch.Exists("MAIN/CALLER.BAK"));
  EXPECT_FALSE(scratch.Exists("Long Folder/MAIN/CALLER.BAK"));
}

TEST_F(HostRules, OnlyMappedDrivesExist) {
  scratch.Write("bbs/CALLER", log);
  scratch.Write("CALLER", log);
  const std::vector<std::string> drives = {"LOPSHEAR_DRIVES=D=" + scratch.File("bbs")};
  const BatchResult unmapped = Run({"C:\\CALLER"}, "", drives);
  EXPECT_EQ(unmapped.status, 53) << unmapped.out;
  EXPECT_EQ(scratch.Read("CALLER"), log);
  EXPECT_FALSE(scratch.Exists("CALLER.BAK"));
  // Started outside every mapped folder, the lowest mapped drive is current.
  const BatchResult mapped = Run({"\\CALLER"}, "", drives);
  EXPECT_EQ(mapped.status, 0) << mapped.out;
  EXPECT_EQ(scratch.Read("bbs/CALLER.BAK"), log);
  EXPECT_EQ(scratch.Read("bbs/CALLER"), trimmed);
  EXPECT_EQ(scratch.Read("CALLER"), log);
}

}  // namespace
}  // namespace lopshear::e2e
