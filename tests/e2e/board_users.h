// A board's user and group as the user database knows them, and an
// operator beside them, for runs under users other than root. Made with
// useradd where they are missing; tests skip where this machine cannot.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lopshear::e2e {

struct BoardUsers {
  static constexpr gid_t kShare = 23450;      // the board's group
  static constexpr uid_t kBoard = 23451;      // in kShare (its primary group)
  static constexpr uid_t kOperator = 23452;   // its own group kOperator
  static constexpr gid_t kOperatorGroup = 23452;
  static constexpr gid_t kOtherGroup = 23453; // the board is not in it
  std::string share_name;
  std::string board_name;
  std::string operator_name;
  std::string other_group_name;
};

// The users and groups, made where missing (as root); nothing where they
// cannot be made or their ids are taken by others.
std::optional<BoardUsers> MakeBoardUsers();

// In a child: takes on the user with the primary group and the
// supplementary groups given, then runs the action; its result is the
// child's exit status, 125 when the user could not be taken on.
int AsUser(uid_t user, gid_t primary, const std::vector<gid_t>& supplementary,
           const std::function<int()>& action);

}  // namespace lopshear::e2e
