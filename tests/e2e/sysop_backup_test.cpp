// Batch runs of the built program around the backup copy: the backup is as
// private as the log, an old backup that cannot be replaced is told as
// such, and a copy that failed is told right after it, before the prompt,
// with its real cause (a full disk, an interpreter that copies nothing or
// was killed). Runs as another user and on a small disk need root, and are
// skipped without it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/batch_fixture.h"

namespace lopshear::e2e {
namespace {

// The tests lay out a log, and in some cases an older backup, in a scratch folder, run the built
// program, then compare its exit status, its two output streams and the files left behind.
// RunAsBoardUser stands in for Run where the child must change user before it starts the program,
// and hands back the same BatchResult. In the tests of a failed copy, output without kPrompt shows
// that the run ended before it asked for a date. Tests that need root check geteuid before they
// change an owner or mount a disk.
constexpr uid_t kBoardUser = 47201;  // made up: no such user on the machine
constexpr const char* kPrompt = "Date to delete prior to (format is MM-DD-YY) : ?";

struct FileFacts {
  mode_t mode = 0;
  uid_t owner = 0;
};

// The mask 07777 drops the file type and keeps the permission bits, so a mode compares directly
// with a value such as 0640. A failed stat fails the test but still returns, with mode and owner 0
// from the zeroed struct.
FileFacts FactsOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return {info.st_mode & 07777, info.st_uid};
}

// 80000 -> "80,000", as the reason lines write byte counts.
std::string WithThousands(std::size_t number) {
  if (number < 1000) return std::to_string(number);
  // Adding 1000 keeps the leading zeros of the last group: for 80000 the remainder 0 becomes
  // "1000", whose last three digits are "000", and the call for 80 supplies "80".
  const std::string low = std::to_string(1000 + number % 1000);  // "1" and three digits
  return WithThousands(number / 1000) + ',' + low.substr(1);
}

using SysopBackup = LogInScratch;

TEST_F(SysopBackup, APrivateLogGivesAPrivateBackup) {
  for (const mode_t mode : {0600u, 0640u}) {
    SCOPED_TRACE(mode);
    // The run of the pass before trimmed the log, so each mode starts from the full one.
    scratch.Write("CALLER", log);
    ASSERT_EQ(chmod(scratch.File("CALLER").c_str(), mode), 0);
    // A backup left by an earlier run may be more open than the log.
    scratch.Write("CALLER.BAK", "older");
    // With 0666 on the old backup, a copy that merely wrote into the existing file would keep the
    // open mode and fail the check below.
    ASSERT_EQ(chmod(scratch.File("CALLER.BAK").c_str(), 0666), 0);
    const BatchResult result = Run({"--before", "01-01-93", "C:\\CALLER"}, "");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(scratch.Read("CALLER.BAK"), log);
    EXPECT_EQ(FactsOf(scratch.File("CALLER.BAK")).mode, mode);
    EXPECT_EQ(FactsOf(scratch.File("CALLER")).mode, mode);
  }
}

// The program run as another user: forked, its user and group set to a
// made-up one, without a terminal, the streams in files of this test.
BatchResult RunAsBoardUser(const std::string& directory, const std::vector<std::string>& arguments,
                           const std::string& outputs) {
  const std::string out_path = outputs + "/out";
  const std::string err_path = outputs + "/err";
  const pid_t pid = fork();
  if (pid == 0) {
    // A new session has no controlling terminal, so the program cannot reach the tester's through
    // /dev/tty.
    setsid();
    const int in = open("/dev/null", O_RDONLY);
    // Both output files are opened before the change of user. They are created with mode 0600 for
    // the test's own user, so the board user could not open them, but descriptors already open go
    // on working.
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child leaves by _exit, which neither flushes stdio buffers copied from the test process
    // nor runs its exit handlers. The codes 124 to 127 tell which step of the setup failed.
    if (in < 0 || out < 0 || err < 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The user goes last: once setuid has given up root, the process may no longer change its
    // groups.
    if (setgroups(0, nullptr) != 0 || setgid(kBoardUser) != 0 || setuid(kBoardUser) != 0) _exit(124);
    if (chdir(directory.c_str()) != 0) _exit(126);
    // Both variables steer the program, so values from the tester's environment must not reach it.
    unsetenv("COMSPEC");
    unsetenv("LOPSHEAR_DRIVES");
    const std::string program = ProgramPath();
    // execv takes pointers to non-const char but does not change the strings, so the casts are
    // sound; the list must end in a null pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  BatchResult result;
  // A death by signal becomes 128 plus its number, as a shell reports it: signal 9 gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  char buffer[4096];
  // The files are read only after waitpid, when the child has finished writing. A file that was
  // never opened leaves its string empty, and a read error ends the loop like the end of the file.
  for (auto [path, into] : {std::pair{out_path, &result.out}, std::pair{err_path, &result.err}}) {
    const int fd = open(path.c_str(), O_RDONLY);
    for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;)
      into->append(buffer, static_cast<std::size_t>(got));
    if (fd >= 0) close(fd);
  }
  return result;
}

TEST_F(SysopBackup, ABackupOfAnotherOwnerIsToldAsOneThatCannotBeReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  if (!ProgramReachableByOthers()) GTEST_SKIP() << "another user cannot reach the built program here";
  // The streams go to a folder of their own, so they add no files beside the log.
  ScratchDirectory outputs;
  // Owning the folder and the log, the board user may create files there and trim; only the backup
  // stays root's.
  ASSERT_EQ(chown(scratch.path().c_str(), kBoardUser, kBoardUser), 0);
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  ASSERT_EQ(chown(scratch.File("CALLER").c_str(), kBoardUser, kBoardUser), 0);
  const std::string old_backup = "root's own backup\r\n";
  scratch.Write("CALLER.BAK", old_backup);
  // The board user may read this file but not write it. As owner of the folder it could still
  // rename another file over it, so the refusal expected here rests on the permissions of the
  // backup itself.
  ASSERT_EQ(chmod(scratch.File("CALLER.BAK").c_str(), 0644), 0);  // root's, as written
  const BatchResult result = RunAsBoardUser(scratch.path(), {"--before", "01-01-93", "C:\\CALLER"},
                                            outputs.path());
  EXPECT_EQ(result.status, 90) << result.out << result.err;
  // One string spans both messages, so anything printed between them fails the test.
  EXPECT_NE(result.out.find("Backing up C:\\CALLER...\r\n\r\nBackup not made, log kept in module LOPSHEAR"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find(kPrompt), std::string::npos);
  EXPECT_NE(result.err.find("lopshear: Backup not made, log kept (error 90): '" +
                            scratch.File("CALLER.BAK") +
                            "'; CALLER.BAK cannot be replaced (Permission denied); remove it or "
                            "make it writable"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(scratch.Read("CALLER.BAK"), old_backup);
  // A file replaced by the board user's run would belong to that user, even if its bytes were the
  // same.
  EXPECT_EQ(FactsOf(scratch.File("CALLER.BAK")).owner, 0u);
  EXPECT_EQ(scratch.Read("CALLER"), log);
}

TEST_F(SysopBackup, AsRootTheBackupBelongsToTheLogsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  // The run stays root while the log is not root's, so a backup that was just created would belong
  // to root.
  ASSERT_EQ(chown(scratch.File("CALLER").c_str(), kBoardUser, kBoardUser), 0);
  ASSERT_EQ(chmod(scratch.File("CALLER").c_str(), 0600), 0);
  const BatchResult result = Run({"--before", "01-01-93", "C:\\CALLER"}, "");
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  const FileFacts backup = FactsOf(scratch.File("CALLER.BAK"));
  EXPECT_EQ(backup.owner, kBoardUser);
  EXPECT_EQ(backup.mode, 0600u);
}

// An interpreter named by COMSPEC that copies as the script says.
void WriteInterpreter(ScratchDirectory& scratch, const std::string& name, const std::string& script) {
  // The #! line lets the file be started as a program; the scripts ignore the arguments they are
  // given.
  scratch.Write(name, "#!/bin/sh\n" + script + "\n");
  ASSERT_EQ(chmod(scratch.File(name).c_str(), 0755), 0);
}

TEST_F(SysopBackup, ACopyThatCannotBeUsedIsToldBeforeThePrompt) {
  struct Case {
    const char* name;
    const char* script;
    int status;
    std::string said;
  };
  // Status 90 goes with no backup at all, 91 with one that is not the whole log, as the 100 bytes
  // that head writes. The first script exits 0, so a successful exit alone must not count as a
  // copy.
  const Case cases[] = {
      {"an interpreter that copies nothing", "exit 0", 90,
       "the copy left no CALLER.BAK; the interpreter 'C:\\NOCOPY' (C: is " + scratch.path() +
           ") that COMSPEC names made no whole copy; check COMSPEC, or unset it for the bundled one"},
      {"an interpreter that is killed", "kill -9 $$", 90,
       "the copy left no CALLER.BAK; the command interpreter ended by signal 9 (Killed) before the "
       "copy was whole; run again"},
      {"a copy that stops short", "head -c 100 CALLER > CALLER.BAK", 91,
       "CALLER.BAK holds 100 bytes of the log's " + WithThousands(log.size()) +
           " bytes: the copy stopped short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A backup left by another case would hide that this one made none; a failure because there is
    // no file is ignored.
    std::remove(scratch.File("CALLER.BAK").c_str());
    WriteInterpreter(scratch, "NOCOPY", c.script);
    // A valid date waits on standard input, so a run that wrongly got to the prompt would go on
    // and trim, which the checks below would show.
    const BatchResult result = Run({"C:\\CALLER"}, "01-01-93\n", {"COMSPEC=C:\\NOCOPY"});
    EXPECT_EQ(result.status, c.status) << result.out;
    EXPECT_EQ(result.out.find(kPrompt), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("the log changed"), std::string::npos) << result.err;
    EXPECT_EQ(scratch.Read("CALLER"), log);
  }
}

TEST_F(SysopBackup, AFullDiskDuringTheCopySaysSoWithTheRoom) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem needs root";
  ScratchDirectory disk;
  if (mount("tmpfs", disk.path().c_str(), "tmpfs", 0, "size=128k") != 0)
    GTEST_SKIP() << "this machine does not let the test mount a small filesystem";
  // The disk has 131,072 bytes: a log of at least 80,000 fits once, but with its backup it would
  // need 160,000 or more.
  std::string big;
  while (big.size() < 80000) big += log;
  disk.Write("CALLER", big);
  const BatchResult result = RunInFolder(disk.path(), {"C:\\CALLER"}, "01-01-93\n");
  const std::string left = disk.Read("CALLER");
  const bool backup_left = disk.Exists("CALLER.BAK");
  // What is left on the disk was read above, since the files are out of reach after the unmount.
  // MNT_DETACH takes the mount away even if something still uses it.
  umount2(disk.path().c_str(), MNT_DETACH);
  EXPECT_EQ(result.status, 90) << result.out;
  EXPECT_EQ(result.out.find(kPrompt), std::string::npos) << result.out;
  const std::string needed = WithThousands(big.size());
  EXPECT_NE(result.err.find("the copy left no CALLER.BAK; the disk is full: the backup needs " +
                            needed + " bytes, "),
            std::string::npos)
      << result.err;
  // The number of free bytes depends on the file system's own use, so only the text around it is
  // compared.
  EXPECT_NE(result.err.find(" bytes are free in the log's folder (C: is " + disk.path() +
                            "); make room and run again"),
            std::string::npos)
      << result.err;
  // A plain comparison keeps a failure from printing the whole log twice.
  EXPECT_TRUE(left == big);
  EXPECT_FALSE(backup_left);
}

}  // namespace
}  // namespace lopshear::e2e
