/*
 * Makes a fixed set of users and groups with the system's own tools and runs actions under such
 * ids. MakeBoardUsers holds a file lock while it creates groups first and then the users that need
 * them, and returns all the names or nothing. AsUser runs a function in a forked child that has
 * taken on the ids and brings its result back as an exit status.
 */
#include "tests/e2e/board_users.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace lopshear::e2e {

namespace {

// Runs a command of the user database's tools, its output dropped; its
// exit status.
int RunTool(std::vector<std::string> words) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // execv returns just when it fails, so the loop moves on to the next folder; 127 means that
    // none worked.
    for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/"}) {
      const std::string path = folder + words.front();
      execv(path.c_str(), argv.data());
    }
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The name of a group with this id, made with that name where missing;
// empty when the id belongs to another name or cannot be made.
std::string EnsureGroup(gid_t id, const std::string& name) {
  if (const struct group* found = getgrgid(id)) return found->gr_name == name ? name : "";
  RunTool({"groupadd", "-g", std::to_string(id), name});
  // The tool's exit status is not used; a second look in the database decides whether the group is
  // there.
  const struct group* made = getgrgid(id);
  return made != nullptr && made->gr_name == name ? name : "";
}

// As with groups, but an existing user must also have the expected primary group. The new user
// gets no home folder (-M) and no group of its own (-N).
std::string EnsureUser(uid_t id, gid_t group, const std::string& name) {
  if (const struct passwd* found = getpwuid(id))
    return found->pw_name == name && found->pw_gid == group ? name : "";
  RunTool({"useradd", "-u", std::to_string(id), "-g", std::to_string(group), "-M", "-N", "-s",
           "/usr/sbin/nologin", name});
  const struct passwd* made = getpwuid(id);
  return made != nullptr && made->pw_name == name && made->pw_gid == group ? name : "";
}

}  // namespace

std::optional<BoardUsers> MakeBoardUsers() {
  if (geteuid() != 0) return std::nullopt;
  // Tests that run at once take turns with the user database.
  const int turn = open("/tmp/lopshear-test-users.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (turn >= 0) flock(turn, LOCK_EX);
  BoardUsers users;
  users.share_name = EnsureGroup(BoardUsers::kShare, "bbsshare");
  users.other_group_name = EnsureGroup(BoardUsers::kOtherGroup, "bbsother");
  const std::string operator_group = EnsureGroup(BoardUsers::kOperatorGroup, "bbsoper");
  // useradd needs the primary group to exist. Without it the user names stay empty, and the check
  // at the end returns nothing.
  if (!users.share_name.empty() && !operator_group.empty()) {
    users.board_name = EnsureUser(BoardUsers::kBoard, BoardUsers::kShare, "bbsboard");
    users.operator_name = EnsureUser(BoardUsers::kOperator, BoardUsers::kOperatorGroup, "bbsoper");
  }
  // Closing the descriptor gives up the lock, so it comes after the last change to the database.
  if (turn >= 0) close(turn);
  const bool all = !users.share_name.empty() && !users.other_group_name.empty() &&
                   !users.board_name.empty() && !users.operator_name.empty();
  return all ? std::make_optional(users) : std::nullopt;
}

int AsUser(uid_t user, gid_t primary, const std::vector<gid_t>& supplementary,
           const std::function<int()>& action) {
  const pid_t pid = fork();
  if (pid == 0) {
    // setuid comes last, since after it the child no longer has the right to change its groups.
    // Status 125 lets a caller tell a refused change of ids from a failed action.
    if (setgroups(supplementary.size(), supplementary.data()) != 0 || setgid(primary) != 0 ||
        setuid(user) != 0)
      _exit(125);
    // _exit keeps the copied test process from running its exit handlers. An exit status carries 8
    // bits, so a result of 256 would arrive as 0.
    _exit(action());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace lopshear::e2e
