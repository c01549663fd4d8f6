// PosixFiles' look at a log's owner before the copy: whether the new log,
// which this run makes and so owns, still lets the log's owner do all it
// could do with the log.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/posix/posix_files.h"
#include "host/posix/posix_permissions_copy.h"

namespace lopshear::posix {

namespace dos_error = platform::dos_error;

namespace {

std::string UserName(uid_t user) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return entry.pw_name;
  return "user " + std::to_string(user);
}

std::string GroupName(gid_t group) {
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  if (getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return entry.gr_name;
  return std::to_string(group);
}

// Three permission bits as ls shows them: "rw-".
std::string BitsText(mode_t bits) {
  return std::string(1, (bits & 4) != 0 ? 'r' : '-') + ((bits & 2) != 0 ? 'w' : '-') +
         ((bits & 1) != 0 ? 'x' : '-');
}

// The chmod that gives the group what the owner has: "g+w".
std::string GroupGrant(mode_t missing) {
  std::string grant = "g+";
  if ((missing & 4) != 0) grant += 'r';
  if ((missing & 2) != 0) grant += 'w';
  if ((missing & 1) != 0) grant += 'x';
  return grant;
}

struct OwnerLossText {
  std::string reason;
  std::string remedy;
};

OwnerLossText Explained(OwnerLoss loss, const struct stat& log) {
  const std::string owner = UserName(log.st_uid);
  const std::string group = GroupName(log.st_gid);
  const mode_t owner_bits = (log.st_mode >> 6) & 07;
  const mode_t group_bits = (log.st_mode >> 3) & 07;
  OwnerLossText text;
  text.reason = "the log belongs to " + owner + ", and a run as " + UserName(geteuid()) +
                " cannot give the new log that owner; ";
  text.remedy = "run as " + owner + " or as root";
  switch (loss) {
    case OwnerLoss::kGroupHasLess:
      text.reason += "through the log's group " + group + " " + owner + " would keep only " +
                     BitsText(group_bits) + " of its " + BitsText(owner_bits);
      text.remedy += ", or give the group the owner's rights (chmod " +
                     GroupGrant(owner_bits & ~group_bits) + ")";
      break;
    case OwnerLoss::kOwnerNotInGroup:
      text.reason += owner + " is not in the log's group " + group + ", so it would lose its " +
                     BitsText(owner_bits);
      text.remedy += ", or put " + owner + " in the group " + group;
      break;
    case OwnerLoss::kGroupNotGiven:
    case OwnerLoss::kKept:
      text.reason += "nor the log's group " + group + ", which this run is not in";
      text.remedy += ", or as a member of the group " + group;
      break;
  }
  return text;
}

}  // namespace

int PosixFiles::LookAtOwnerKept(const std::string& path) {
  table_.FlushAllGathered();
  platform::ResolvedPath where;
  struct stat log {};
  // A log that cannot be looked at, or is no plain file, is refused later,
  // by the copy or the removal, with its own reason.
  if (table_.ResolvePath(path, where) != dos_error::kNone || !where.device.empty() || !where.found() ||
      lstat(where.host_file.c_str(), &log) != 0 || !S_ISREG(log.st_mode))
    return record_.Succeed();
  const OwnerLoss loss = OwnerLossOf(log);
  if (loss == OwnerLoss::kKept) return record_.Succeed();
  const OwnerLossText text = Explained(loss, log);
  return record_.Refuse(dos_error::kAccessDenied, where.host_file, text.reason, text.remedy);
}

}  // namespace lopshear::posix
