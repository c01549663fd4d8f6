// The operator runs as a member of the board's group on a log that the
// board owns: the new log keeps the board's group and the log's mode, so the
// board can still append to it. Needs root, to make up the users.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/e2e/batch_run.h"
#include "tests/e2e/whole_log_fixture.h"

namespace lopshear::e2e {
namespace {

constexpr uid_t kBoard = 23451;
constexpr gid_t kBoardGroup = 23450;
constexpr uid_t kOperator = 23452;

// In a child: takes on the user, its own group as primary and the board's
// as supplementary when asked, then runs the action; its result is the
// child's exit status.
int AsUser(uid_t user, gid_t primary, bool in_board_group, const std::function<int()>& action) {
  const pid_t pid = fork();
  if (pid == 0) {
    const gid_t supplementary[] = {kBoardGroup};
    if (setgroups(in_board_group ? 1 : 0, supplementary) != 0 || setgid(primary) != 0 || setuid(user) != 0)
      _exit(125);
    _exit(action());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct FolderKind {
  const char* name;
  mode_t mode;  // the board folder's mode: with or without the set-group-ID bit
};

TEST(BoardGroup, TheNewLogKeepsTheBoardsGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "making up users needs root";
  if (!ProgramReachableByOthers()) GTEST_SKIP() << "another user cannot reach the built program here";
  for (const FolderKind kind : {FolderKind{"folder with set-group-ID", 02775},
                                FolderKind{"folder without", 0775}}) {
    SCOPED_TRACE(kind.name);
    ScratchDirectory scratch;
    chmod(scratch.path().c_str(), 0755);
    scratch.MakeDirectory("BBS");
    const std::string folder = scratch.File("BBS");
    const LogAndTrim log = LogWithEntriesToDrop(3, 5);
    scratch.Write("BBS/CALLER", log.log);
    const std::string caller = folder + "/CALLER";
    ASSERT_EQ(chown(folder.c_str(), kBoard, kBoardGroup), 0);
    ASSERT_EQ(chmod(folder.c_str(), kind.mode), 0);
    ASSERT_EQ(chown(caller.c_str(), kBoard, kBoardGroup), 0);
    ASSERT_EQ(chmod(caller.c_str(), 0664), 0);

    const int status = AsUser(kOperator, kOperator, true, [&] {
      const BatchResult result = RunInFolder(folder, {"C:\\CALLER"}, "01-01-93\n");
      if (result.status != 0) std::fprintf(stderr, "%s%s", result.out.c_str(), result.err.c_str());
      return result.status;
    });
    if (status == 125) GTEST_SKIP() << "this machine does not let the test take on made-up users";
    ASSERT_EQ(status, 0) << "the operator's run failed";
    EXPECT_EQ(scratch.Read("BBS/CALLER"), log.trimmed);
    ExpectNoHiddenFile(folder);
    struct stat info {};
    ASSERT_EQ(stat(caller.c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, kBoardGroup);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    const std::string line = BoardEntries("board", 1).front();
    EXPECT_EQ(AsUser(kBoard, kBoardGroup, false, [&] {
                const int fd = open(caller.c_str(), O_WRONLY | O_APPEND);
                const bool written = fd >= 0 && write(fd, line.data(), line.size()) ==
                                                    static_cast<ssize_t>(line.size());
                return written ? 0 : 1;
              }),
              0)
        << "the board cannot append to the new log";
    EXPECT_EQ(scratch.Read("BBS/CALLER"), log.trimmed + line);
  }
}

}  // namespace
}  // namespace lopshear::e2e
