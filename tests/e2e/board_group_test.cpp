// The operator runs as a member of the board's group on a log that the
// board owns. Where the board keeps all its rights through the group, the
// new log keeps the board's group and the log's mode, and the board can
// still append to it; where it would not, the run is refused before the
// copy. Needs root, to make up the users.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/batch_run.h"
#include "tests/e2e/board_users.h"
#include "tests/e2e/whole_log_fixture.h"

namespace lopshear::e2e {
namespace {

using Users = BoardUsers;

// The board's folder (the board's, in its group) in a scratch folder that
// every user can pass, with the board's log in it.
struct BoardFolder {
  BoardFolder(mode_t folder_mode, gid_t log_group, mode_t log_mode) {
    chmod(scratch.path().c_str(), 0755);
    scratch.MakeDirectory("BBS");
    scratch.Write("BBS/CALLER", log.log);
    EXPECT_EQ(chown(folder.c_str(), Users::kBoard, Users::kShare), 0);
    EXPECT_EQ(chmod(folder.c_str(), folder_mode), 0);
    EXPECT_EQ(chown(caller.c_str(), Users::kBoard, log_group), 0);
    EXPECT_EQ(chmod(caller.c_str(), log_mode), 0);
  }

  static struct stat Status(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info;
  }

  ScratchDirectory scratch;
  const LogAndTrim log = LogWithEntriesToDrop(3, 5);
  const std::string folder = scratch.File("BBS");
  const std::string caller = folder + "/CALLER";
};

// The users, or why the test cannot run here.
std::optional<Users> UsersOrSkipReason(std::string& reason) {
  if (geteuid() != 0) {
    reason = "making up users needs root";
    return std::nullopt;
  }
  if (!ProgramReachableByOthers()) {
    reason = "another user cannot reach the built program here";
    return std::nullopt;
  }
  std::optional<Users> users = MakeBoardUsers();
  if (!users) reason = "the board's users cannot be made on this machine";
  return users;
}

// A user's unattended run in the board's folder with the groups given;
// standard output and error come back through a pipe.
BatchResult RunAs(uid_t user, gid_t primary, const BoardFolder& board,
                  const std::vector<gid_t>& groups, const std::vector<std::string>& arguments) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  BatchResult result;
  result.status = AsUser(user, primary, groups, [&] {
    close(ends[0]);
    const BatchResult run = RunInFolder(board.folder, arguments, "01-01-93\n");
    const std::string both = run.out + '\0' + run.err;
    const bool sent = write(ends[1], both.data(), both.size()) == static_cast<ssize_t>(both.size());
    return sent ? run.status : 124;
  });
  close(ends[1]);
  std::string both;
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) both.append(buffer, n);
  close(ends[0]);
  const std::size_t split = both.find('\0');
  result.out = both.substr(0, split);
  if (split != std::string::npos) result.err = both.substr(split + 1);
  return result;
}

BatchResult OperatorRun(const BoardFolder& board, const std::vector<gid_t>& groups,
                        const std::vector<std::string>& arguments) {
  return RunAs(Users::kOperator, Users::kOperatorGroup, board, groups, arguments);
}

// The board appends a line to its log as itself, with its own groups.
bool BoardAppends(const std::string& caller, const std::string& line) {
  return AsUser(Users::kBoard, Users::kShare, {Users::kShare}, [&] {
           const int fd = open(caller.c_str(), O_WRONLY | O_APPEND);
           const bool written =
               fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
           return written ? 0 : 1;
         }) == 0;
}

struct KeptCase {
  const char* name;
  mode_t folder_mode;  // with or without the set-group-ID bit
  mode_t log_mode;
  bool by_the_board = false;  // the board's own run, not the operator's
};

TEST(BoardGroup, TheNewLogKeepsTheBoardsGroupAndMode) {
  std::string reason;
  if (!UsersOrSkipReason(reason)) GTEST_SKIP() << reason;
  const KeptCase cases[] = {
      {"folder with set-group-ID", 02775, 0664},
      {"folder without", 0775, 0664},
      {"a log that only the board and its group may read and write", 02775, 0660},
      {"the board's own run on a log its group may only read", 02775, 0640, true},
  };
  for (const KeptCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BoardFolder board(c.folder_mode, Users::kShare, c.log_mode);
    const BatchResult result =
        c.by_the_board ? RunAs(Users::kBoard, Users::kShare, board, {Users::kShare}, {"C:\\CALLER"})
                       : OperatorRun(board, {Users::kShare}, {"C:\\CALLER"});
    if (result.status == 125) GTEST_SKIP() << "this machine does not let the test take on made-up users";
    ASSERT_EQ(result.status, 0) << "the operator's run failed: " << result.out << result.err;
    EXPECT_EQ(board.scratch.Read("BBS/CALLER"), board.log.trimmed);
    ExpectNoHiddenFile(board.folder);
    const struct stat info = BoardFolder::Status(board.caller);
    // Another user's run makes the new log its own: the board keeps its
    // rights through the group.
    EXPECT_EQ(info.st_uid, c.by_the_board ? Users::kBoard : Users::kOperator);
    EXPECT_EQ(info.st_gid, Users::kShare);
    EXPECT_EQ(info.st_mode & 07777, c.log_mode);
    const std::string line = BoardEntries("board", 1).front();
    EXPECT_TRUE(BoardAppends(board.caller, line)) << "the board cannot append to the new log";
    EXPECT_EQ(board.scratch.Read("BBS/CALLER"), board.log.trimmed + line);
  }
}

struct RefusedCase {
  const char* name;
  gid_t log_group;
  mode_t log_mode;
  std::vector<gid_t> operator_groups;
  std::string why;  // in the reason line, after the owner and the run's user
  std::string what_to_do;
};

// A run that could not give the new log the board's user, and after which
// the board could no longer write its log, changes nothing: the log, its
// owner and mode, the old backup, and no file is left beside them. The dry
// run says the same.
TEST(BoardGroup, ARunThatWouldShutTheBoardOutIsRefusedBeforeTheCopy) {
  std::string reason;
  const std::optional<Users> users = UsersOrSkipReason(reason);
  if (!users) GTEST_SKIP() << reason;
  const std::string& board_name = users->board_name;
  const RefusedCase cases[] = {
      {"the group may only read", Users::kShare, 0640, {Users::kShare},
       "through the log's group " + users->share_name + " " + board_name + " would keep only r-- of its rw-",
       "or give the group the owner's rights (chmod g+w)"},
      {"the board is not in the log's group", Users::kOtherGroup, 0660, {Users::kShare, Users::kOtherGroup},
       board_name + " is not in the log's group " + users->other_group_name + ", so it would lose its rw-",
       "or put " + board_name + " in the group " + users->other_group_name},
      {"the operator is not in the log's group", Users::kShare, 0664, {},
       "nor the log's group " + users->share_name + ", which this run is not in",
       "or as a member of the group " + users->share_name},
  };
  for (const RefusedCase& c : cases) {
    for (const bool dry_run : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (dry_run ? ", dry run" : ""));
      const BoardFolder board(02775, c.log_group, c.log_mode);
      board.scratch.Write("BBS/CALLER.BAK", "last night's backup\r\n");
      ASSERT_EQ(chown(board.scratch.File("BBS/CALLER.BAK").c_str(), Users::kBoard, Users::kShare), 0);
      ASSERT_EQ(chmod(board.scratch.File("BBS/CALLER.BAK").c_str(), 0664), 0);
      std::vector<std::string> arguments = {"--before", "01-01-93", "C:\\CALLER"};
      if (dry_run) arguments.insert(arguments.begin(), "--dry-run");
      const BatchResult result = OperatorRun(board, c.operator_groups, arguments);
      if (result.status == 125) GTEST_SKIP() << "this machine does not let the test take on made-up users";
      EXPECT_EQ(result.status, 98) << result.out << result.err;
      EXPECT_NE(result.out.find("\r\nLog's owner would lose access, log kept in module LOPSHEAR at address "),
                std::string::npos)
          << result.out;
      EXPECT_EQ(result.out.find("Back up filename is"), std::string::npos) << result.out;
      EXPECT_EQ(result.err,
                "lopshear: Log's owner would lose access, log kept (error 98): '" + board.caller +
                    "': the log belongs to " + board_name + ", and a run as " + users->operator_name +
                    " cannot give the new log that owner; " + c.why +
                    "; nothing was copied or changed; run as " + board_name + " or as root, " +
                    c.what_to_do + "\n");
      EXPECT_EQ(board.scratch.Read("BBS/CALLER"), board.log.log);
      const struct stat log = BoardFolder::Status(board.caller);
      EXPECT_EQ(log.st_uid, Users::kBoard);
      EXPECT_EQ(log.st_gid, c.log_group);
      EXPECT_EQ(log.st_mode & 07777, c.log_mode);
      EXPECT_EQ(board.scratch.Read("BBS/CALLER.BAK"), "last night's backup\r\n");
      ExpectNoHiddenFile(board.folder);
    }
  }
}

}  // namespace
}  // namespace lopshear::e2e
