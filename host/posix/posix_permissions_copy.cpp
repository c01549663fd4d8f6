#include "host/posix/posix_permissions_copy.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace lopshear::posix {

namespace {

// chown clears the set-id bits, so it comes before chmod. Only root may
// give a file away; another user may still give it a group of their own.
void CopyOwnerAndMode(const struct stat& from, int to_fd) {
  if (geteuid() == 0) {
    [[maybe_unused]] const int kept = fchown(to_fd, from.st_uid, from.st_gid);
  } else {
    [[maybe_unused]] const int kept = fchown(to_fd, static_cast<uid_t>(-1), from.st_gid);
  }
  fchmod(to_fd, from.st_mode & 07777);
}

#ifdef __linux__
// The names of the file's extended attributes, each ended by a zero byte;
// empty when it has none or the file system keeps none.
std::vector<char> AttributeNames(const std::string& path) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ssize_t size = llistxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return {};
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = llistxattr(path.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return {};  // ERANGE: the list grew meanwhile
  }
  return {};
}

// The access ACL is the attribute system.posix_acl_access, so it comes
// along; attributes the host will not let this user set are skipped.
void CopyExtendedAttributes(const std::string& from_path, int to_fd) {
  const std::vector<char> names = AttributeNames(from_path);
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    const ssize_t size = lgetxattr(from_path.c_str(), name, nullptr, 0);
    if (size < 0) continue;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = lgetxattr(from_path.c_str(), name, value.data(), value.size());
    if (got < 0) continue;
    fsetxattr(to_fd, name, value.data(), static_cast<std::size_t>(got), 0);
  }
}
#endif

bool ThisProcessIsIn(gid_t group) {
  if (getegid() == group) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Whether the user belongs to the group as a process of that user started
// by a login would: by its primary group or as a listed member. A user
// that the user database does not know is in no group.
bool UserIsIn(uid_t user, gid_t group) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return false;
  if (entry.pw_gid == group) return true;
  int count = 64;
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int before = count;
    if (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) >= 0) {
      groups.resize(static_cast<std::size_t>(count));
      return std::find(groups.begin(), groups.end(), group) != groups.end();
    }
    if (count <= before) count = before * 2;  // the list grew meanwhile
  }
  return false;
}

}  // namespace

OwnerLoss OwnerLossOf(const struct stat& from) {
  const uid_t self = geteuid();
  if (self == 0 || self == from.st_uid) return OwnerLoss::kKept;
  const mode_t owner_bits = (from.st_mode >> 6) & 07;
  const mode_t group_bits = (from.st_mode >> 3) & 07;
  if ((owner_bits & ~group_bits) != 0) return OwnerLoss::kGroupHasLess;
  if (!UserIsIn(from.st_uid, from.st_gid)) return OwnerLoss::kOwnerNotInGroup;
  if (!ThisProcessIsIn(from.st_gid)) return OwnerLoss::kGroupNotGiven;
  return OwnerLoss::kKept;
}

void CopyPermissions(const std::string& from_path, const struct stat& from, int to_fd) {
  CopyOwnerAndMode(from, to_fd);
#ifdef __linux__
  CopyExtendedAttributes(from_path, to_fd);
#else
  static_cast<void>(from_path);
#endif
}

}  // namespace lopshear::posix
