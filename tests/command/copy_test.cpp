/*
 * Checks the interpreter's COPY from outside: a test lays out host files, runs a command tail in a
 * child process, then compares exit status, printed text and the files left on the host. The
 * fixture maps drive C: to a scratch directory, so C:\PCB\CALLER names the host file PCB/CALLER
 * below it. DOS names match without regard to case while host names keep theirs, which is why
 * tails and host paths often differ in case. Where a test loops over a table without rebuilding
 * the tree, its runs share the same files, and the checks after the loop cover them together.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command/interpreter_run.h"
#include "tests/sim/scratch_directory.h"

namespace lopshear::sim {
namespace {

// A failed copy prints its reason first and then the zero line, so tests join the two; a mistake
// in the command line prints no count at all.
const std::string kOneCopied = "        1 file(s) copied\r\n";
const std::string kNoneCopied = "        0 file(s) copied\r\n";

class CopyTest : public ::testing::Test {
 protected:
  // Drive C: is the scratch directory, current at its root.
  InterpreterRun Run(const std::string& tail, const std::string& directory = "") {
    // Only the working directory moves with the argument; the root of C: stays at the scratch
    // directory. With "PCB" the child starts in C:\PCB, and ".." leads back to C:\.
    return RunCommand(tail, directory.empty() ? scratch_.path() : scratch_ / directory,
                      {"LOPSHEAR_DRIVES=C=" + scratch_.path()});
  }

  ScratchDirectory scratch_;
};

TEST_F(CopyTest, CopiesAndReplacesAnExistingDestination) {
  // The explicit length keeps what follows the embedded NUL: 29 characters in the literal plus its
  // terminator make 30. The 0x1A byte, DOS's end-of-text mark, must not stop the copy either.
  const std::string log = std::string("05-01-93 line\r\n\x1a tail \0 bytes", 30);
  scratch_.Write("pcb/Main/CALLER", log);
  // Longer than the 30 bytes of the log, so a copy that failed to cut the old content would leave
  // a tail behind.
  scratch_.Write("pcb/Main/Caller.Bak", "an old backup that is longer than the log itself");
  const auto run = Run("/C copy C:\\PCB\\MAIN\\CALLER C:\\PCB\\MAIN\\caller.bak");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, kOneCopied);
  EXPECT_EQ(scratch_.Read("pcb/Main/Caller.Bak"), log);
  // The existing file was found by its DOS name and replaced under its host spelling; a second
  // file in capitals would make the name ambiguous.
  EXPECT_FALSE(scratch_.Exists("pcb/Main/CALLER.BAK"));
}

TEST_F(CopyTest, ALargeFileArrivesByteForByte) {
  std::string log;
  // The first term repeats every 256 bytes, and the second shifts it by one for each block of
  // 4096: byte 0 is 0, byte 4096 is 1. A block that is lost, doubled or swapped with its neighbour
  // therefore shows.
  for (int i = 0; i < 3'000'000; ++i) log += static_cast<char>((i * 7 + i / 4096) % 256);
  scratch_.Write("PCB/CALLER", log);
  scratch_.Write("PCB/CALLER.BAK", std::string(5'000'000, 'o'));
  const auto run = Run("/C copy C:\\PCB\\CALLER C:\\PCB\\CALLER.BAK");
  EXPECT_EQ(run.output, kOneCopied);
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of both strings.
  EXPECT_TRUE(scratch_.Read("PCB/CALLER.BAK") == log);
}

TEST_F(CopyTest, NewCopyTakesTheNameInCapitals) {
  scratch_.Write("PCB/CALLER", "x");
  EXPECT_EQ(Run("/c COPY c:\\pcb\\caller c:\\pcb\\caller.bak").exit_status, 0);
  EXPECT_TRUE(scratch_.Exists("PCB/CALLER.BAK"));
}

TEST_F(CopyTest, RelativeNamesStartAtTheCurrentDirectory) {
  scratch_.Write("PCB/CALLER", "relative");
  scratch_.MakeDirectory("PCB/SAVE");
  // A destination that is a directory receives the source's own name, here SAVE\CALLER; the ".."
  // below works the same way and ends as CALLER in the root.
  EXPECT_EQ(Run("/C copy caller save", "PCB").exit_status, 0);
  EXPECT_EQ(scratch_.Read("PCB/SAVE/CALLER"), "relative");
  EXPECT_EQ(Run("/C copy caller ..\\COPY.TXT", "PCB").exit_status, 0);
  EXPECT_EQ(scratch_.Read("COPY.TXT"), "relative");
  EXPECT_EQ(Run("/C copy caller ..", "PCB").exit_status, 0);
  EXPECT_EQ(scratch_.Read("CALLER"), "relative");
}

TEST_F(CopyTest, FailuresCopyNothingAndSaySo) {
  scratch_.Write("PCB/CALLER", "log");
  scratch_.Write("PCB/LOCKED", "locked");
  chmod((scratch_ / "PCB/LOCKED").c_str(), 0444);
  // The twelve letters before the dot exceed the eight of a DOS name, so the file cannot be
  // reached even by its full name in capitals.
  scratch_.Write("PCB/LongFileName.log", "invisible");
  // The return code is the DOS error that stopped the copy (1: none).
  struct Case {
    const char* tail;
    const char* message;
    int code;
  };
  // One message can carry two codes: a missing file in an existing directory gives 2, a missing
  // directory or unmapped drive gives 3. The wildcard is not expanded, although CALL* would match
  // CALLER. Copying CALLER to C:\PCB resolves to C:\PCB\CALLER, hence the copy onto itself.
  const Case cases[] = {
      {"/C copy C:\\PCB\\NOFILE C:\\PCB\\OUT", "File not found\r\n", 2},
      {"/C copy C:\\NODIR\\CALLER C:\\PCB\\OUT", "File not found\r\n", 3},
      {"/C copy Q:\\PCB\\CALLER C:\\PCB\\OUT", "File not found\r\n", 3},
      {"/C copy C:\\PCB\\LONGFILENAME.LOG C:\\PCB\\OUT", "File not found\r\n", 2},
      {"/C copy C:\\PCB\\CALL* C:\\PCB\\OUT", "File not found\r\n", 2},
      // A directory is no file to copy, however it is named.
      {"/C copy C:\\PCB C:\\PCB\\OUT", "File not found\r\n", 2},
      {"/C copy C:\\PCB\\ C:\\PCB\\OUT", "File not found\r\n", 2},
      {"/C copy C:\\PCB\\. C:\\PCB\\OUT", "File not found\r\n", 2},
      {"/C copy C:\\ C:\\PCB\\OUT", "File not found\r\n", 2},
      {"/C copy C:\\PCB\\.. C:\\PCB\\OUT", "File not found\r\n", 2},
      {"/C copy C:\\PCB\\CALLER c:\\pcb\\caller", "File cannot be copied onto itself\r\n", 1},
      {"/C copy C:\\PCB\\CALLER C:\\PCB", "File cannot be copied onto itself\r\n", 1},
      {"/C copy C:\\PCB\\CALLER C:\\PCB\\.", "File cannot be copied onto itself\r\n", 1},
      {"/C copy C:\\PCB\\CALLER C:\\PCB\\LOCKED", "Access denied\r\n", 5},
      {"/C copy C:\\PCB\\CALLER C:\\NODIR\\OUT", "File creation error\r\n", 3},
  };
  for (const auto& c : cases) {
    const auto run = Run(c.tail);
    EXPECT_EQ(run.exit_status, c.code) << c.tail;
    EXPECT_EQ(run.output, c.message + kNoneCopied) << c.tail;
  }
  EXPECT_EQ(scratch_.Read("PCB/CALLER"), "log");
  EXPECT_EQ(scratch_.Read("PCB/LOCKED"), "locked");
  EXPECT_FALSE(scratch_.Exists("PCB/OUT"));
}

TEST_F(CopyTest, FullDiskIsReported) {
  // A file-size limit of the host is a full disk, not a killed copy. An
  // earlier destination stays as it was, and no half copy is left beside it.
  for (const bool earlier : {false, true}) {
    // Both sizes exceed the limit of 1000 bytes passed below, so neither copy can be completed.
    for (const std::size_t size : {std::size_t{5000}, std::size_t{3'000'000}}) {
      SCOPED_TRACE(testing::Message() << size << (earlier ? " over an earlier copy" : ""));
      std::filesystem::remove_all(scratch_.File("PCB"));
      scratch_.Write("PCB/CALLER", std::string(size, 'x'));
      if (earlier) scratch_.Write("PCB/OUT", "an earlier copy");
      // Calls RunCommand directly because the fixture's Run has no parameter for the size limit.
      const auto run = RunCommand("/C copy C:\\PCB\\CALLER C:\\PCB\\OUT", scratch_.path(),
                                  {"LOPSHEAR_DRIVES=C=" + scratch_.path()}, 1000);
      EXPECT_EQ(run.exit_status, 39);  // DOS's disk full
      EXPECT_EQ(run.output, "Insufficient disk space\r\n" + kNoneCopied);
      EXPECT_EQ(scratch_.Exists("PCB/OUT"), earlier);
      if (earlier) {
        EXPECT_EQ(scratch_.Read("PCB/OUT"), "an earlier copy");
      }
      // Counting the entries catches a leftover under whatever name: CALLER alone makes 1, CALLER
      // with the earlier OUT makes 2.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch_.File("PCB")),
                              std::filesystem::directory_iterator()), earlier ? 2 : 1);
    }
  }
}

TEST_F(CopyTest, LinksAreReadNeverWrittenAndOnlyFilesAreCopied) {
  scratch_.Write("PCB/CALLER", "log");
  scratch_.Write("outside/VICTIM", "not the board's");
  // As a destination the link must be refused, since writing through it would change a file
  // outside the board's directory.
  ASSERT_EQ(symlink((scratch_ / "outside/VICTIM").c_str(), (scratch_ / "PCB/CALLER.BAK").c_str()), 0);
  ASSERT_EQ(symlink((scratch_ / "PCB/CALLER").c_str(), (scratch_ / "PCB/LINK").c_str()), 0);
  // Reading this device never reaches an end, and opening the FIFO below for reading normally
  // blocks until a writer appears, so a source must be known as a regular file before it is
  // copied.
  ASSERT_EQ(symlink("/dev/zero", (scratch_ / "PCB/ZERO").c_str()), 0);
  ASSERT_EQ(mkfifo((scratch_ / "PCB/FIFO").c_str(), 0600), 0);
  struct Case {
    const char* tail;
    const char* message;  // nullptr: copied
  };
  const Case cases[] = {
      {"/C copy C:\\PCB\\CALLER C:\\PCB\\caller.bak", "Access denied"},
      {"/C copy C:\\PCB\\LINK C:\\PCB\\FROMLINK", nullptr},
      {"/C copy C:\\PCB\\ZERO C:\\PCB\\OUT", "File not found"},
      {"/C copy C:\\PCB\\FIFO C:\\PCB\\OUT", "File not found"},
      {"/C copy NUL C:\\PCB\\OUT", "File not found"},
  };
  for (const auto& c : cases) {
    const auto run = Run(c.tail);
    if (c.message == nullptr) {
      EXPECT_EQ(run.output, kOneCopied) << c.tail;
    } else {
      EXPECT_EQ(run.output, c.message + std::string("\r\n") + kNoneCopied) << c.tail;
    }
  }
  EXPECT_EQ(scratch_.Read("outside/VICTIM"), "not the board's");
  EXPECT_EQ(scratch_.Read("PCB/FROMLINK"), "log");
  EXPECT_FALSE(scratch_.Exists("PCB/OUT"));
}

// CALLER and caller are two files on the host but one name in DOS. The interpreter does not pick
// one: the clash denies access whether the name is the source or the destination.
TEST_F(CopyTest, ANameThatTwoHostFilesShareIsTouchedNeither) {
  scratch_.Write("PCB/CALLER", "upper");
  scratch_.Write("PCB/caller", "lower");
  scratch_.Write("PCB/LOG", "log");
  EXPECT_EQ(Run("/C copy C:\\PCB\\CALLER C:\\PCB\\OUT").output, "Access denied\r\n" + kNoneCopied);
  EXPECT_EQ(Run("/C copy C:\\PCB\\LOG C:\\PCB\\CALLER").output, "Access denied\r\n" + kNoneCopied);
  EXPECT_EQ(scratch_.Read("PCB/CALLER"), "upper");
  EXPECT_EQ(scratch_.Read("PCB/caller"), "lower");
}

TEST_F(CopyTest, CommandLineMistakes) {
  scratch_.Write("A", "a");
  struct Case {
    const char* tail;
    const char* output;
  };
  // All of these exit with 1, but the last two, which lack /C, do so without printing anything.
  // C:\A names an existing file and is still no command.
  const Case cases[] = {
      {"/C copy", "Required parameter missing\r\n"},
      {"/C copy A B C", "Too many parameters\r\n"},
      {"/C copy /Q A B", "Invalid switch - /Q\r\n"},
      {"/C copy A B >", "Syntax error\r\n"},
      {"/C dir", "Bad command or file name\r\n"},
      {"/C C:\\A", "Bad command or file name\r\n"},
      {"copy A B", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto run = Run(c.tail);
    EXPECT_EQ(run.exit_status, 1) << c.tail;
    EXPECT_EQ(run.output, c.output) << c.tail;
  }
  EXPECT_FALSE(scratch_.Exists("B"));
}

TEST_F(CopyTest, OutputRedirection) {
  scratch_.Write("PCB/CALLER", "log");
  auto run = Run("/C copy C:\\PCB\\CALLER C:\\PCB\\caller.bak > nul");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(scratch_.Read("PCB/CALLER.BAK"), "log");
  EXPECT_FALSE(scratch_.Exists("PCB/NUL"));

  // The reason for a failure goes to the redirected output as well, so with nul only the exit
  // status tells of it.
  run = Run("/C copy C:\\PCB\\NOFILE C:\\PCB\\X >nul");
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.output, "");

  run = Run("/C copy C:\\PCB\\CALLER C:\\PCB\\SECOND>C:\\PCB\\copy.log");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(scratch_.Read("PCB/COPY.LOG"), kOneCopied);
  // The doubled sign appends, so the log keeps the line of the previous run ahead of the new
  // failure; a single sign would have replaced it.
  run = Run("/C copy C:\\PCB\\NOFILE C:\\PCB\\X >> C:\\PCB\\COPY.LOG");
  EXPECT_EQ(scratch_.Read("PCB/COPY.LOG"), kOneCopied + "File not found\r\n" + kNoneCopied);

  // The redirection target is opened before the command runs: its failure appears on the real
  // output, and THIRD is not created.
  run = Run("/C copy C:\\PCB\\CALLER C:\\PCB\\THIRD > C:\\NODIR\\OUT");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "File creation error\r\n");
  EXPECT_FALSE(scratch_.Exists("PCB/THIRD"));
}

// Nothing in a command is ever handed to a host shell or taken as a further
// command, a variable or a pipe: such characters are parts of names.
TEST_F(CopyTest, NoCharacterStartsAnotherCommand) {
  scratch_.Write("PCB/CALLER", "log");
  // An absolute host path, so a touch that did run would leave this file whatever its working
  // directory.
  const std::string marker = scratch_ / "PWNED";
  const std::string attacks[] = {
      "/C touch " + marker,
      "/C copy C:\\PCB\\CALLER C:\\PCB\\X;touch " + marker,
      "/C copy C:\\PCB\\CALLER C:\\PCB\\X&&touch " + marker,
      "/C copy C:\\PCB\\CALLER C:\\PCB\\X | touch " + marker,
      "/C copy C:\\PCB\\CALLER C:\\PCB\\$(touch " + marker + ")",
      "/C copy C:\\PCB\\CALLER C:\\PCB\\`touch " + marker + "`",
      "/C copy;touch " + marker,
      "/C $(touch " + marker + ")",
      "/C copy C:\\PCB\\CALLER C:\\PCB\\X\ntouch " + marker,
  };
  for (const auto& attack : attacks) {
    const auto run = Run(attack);
    EXPECT_EQ(run.exit_status, 1) << attack;
    EXPECT_FALSE(std::filesystem::exists(marker)) << attack;
  }
  EXPECT_EQ(Run("/C touch x").output, "Bad command or file name\r\n");

  // $, & and ` are ordinary characters of DOS names.
  scratch_.Write("PCB/A$B", "dollar");
  const auto run = Run("/C copy C:\\PCB\\A$B C:\\PCB\\C&D`E");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(scratch_.Read("PCB/C&D`E"), "dollar");
}

// The mask keeps the set-user-ID, set-group-ID and sticky bits beside the nine permission bits, so
// a set-user-ID bit carried over to the copy would be noticed.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The copy is never more exposed than its source, whatever the umask and
// whatever an older copy allowed; the owner may always write it, so that
// the next copy can replace it.
TEST_F(CopyTest, TheCopyTakesTheSourcesPermissionBits) {
  struct Case {
    mode_t source;
    bool older_copy;
    mode_t older_mode;
    mode_t copy;
  };
  // The expected mode is the source's nine permission bits with 0600 added: 0400 becomes 0600, and
  // 04755 loses its set-user-ID bit to become 0755. The older copy's mode has no say, so 0660 over
  // 0604 gives 0660.
  const Case cases[] = {
      {0600, false, 0, 0600}, {0640, false, 0, 0640}, {0644, false, 0, 0644},
      {0600, true, 0666, 0600}, {0660, true, 0604, 0660}, {0400, false, 0, 0600},
      {04755, false, 0, 0755},
  };
  // The child inherits this umask, so nothing but the interpreter itself can narrow the copy's
  // mode.
  const mode_t old_umask = umask(0);  // the file system would give 0666
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.source << " over " << c.older_mode);
    std::filesystem::remove_all(scratch_.File("PCB"));
    scratch_.Write("PCB/CALLER", "05-01-93 line\r\n");
    ASSERT_EQ(chmod(scratch_.File("PCB/CALLER").c_str(), c.source), 0);
    if (c.older_copy) {
      scratch_.Write("PCB/CALLER.BAK", "older");
      ASSERT_EQ(chmod(scratch_.File("PCB/CALLER.BAK").c_str(), c.older_mode), 0);
    }
    const auto run = Run("/C copy C:\\PCB\\CALLER C:\\PCB\\CALLER.BAK");
    EXPECT_EQ(run.output, kOneCopied);
    EXPECT_EQ(ModeOf(scratch_.File("PCB/CALLER.BAK")), c.copy);
    EXPECT_EQ(scratch_.Read("PCB/CALLER.BAK"), "05-01-93 line\r\n");
  }
  umask(old_umask);
}

// As root the copy belongs to the source's owner and group too, so that a
// board's own user keeps its log and backup to itself.
TEST_F(CopyTest, AsRootTheCopyTakesTheSourcesOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  // The two ids differ, so a copy that mixed up owner and group would fail the checks below.
  constexpr uid_t kBoardUser = 47123;
  constexpr gid_t kBoardGroup = 47124;
  scratch_.Write("CALLER", "05-01-93 line\r\n");
  ASSERT_EQ(chown(scratch_.File("CALLER").c_str(), kBoardUser, kBoardGroup), 0);
  ASSERT_EQ(chmod(scratch_.File("CALLER").c_str(), 0600), 0);
  EXPECT_EQ(Run("/C copy C:\\CALLER C:\\CALLER.BAK").output, kOneCopied);
  struct stat info {};
  ASSERT_EQ(stat(scratch_.File("CALLER.BAK").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kBoardUser);
  EXPECT_EQ(info.st_gid, kBoardGroup);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace lopshear::sim
