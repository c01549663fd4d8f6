#include "host/posix/posix_replacement.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/posix/posix_errors.h"
#include "host/posix/posix_file_rules.h"
#include "host/posix/posix_hidden_file_guard.h"
#include "host/posix/posix_permissions_copy.h"
#include "platform/failure_texts.h"

namespace lopshear::posix {

namespace dos_error = platform::dos_error;
namespace failure_text = platform::failure_text;
using platform::HostCause;
using platform::ResolvedPath;
using platform::Transfer;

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

PosixReplacement::PosixReplacement(PosixFileTable& table) : table_(table), record_(table.Record()) {}

// ---- the new log beside the log

int PosixReplacement::CreateBeside(const std::string& path, Handle& handle) {
  table_.FlushAllGathered();
  ResolvedPath where;
  if (const int error = table_.ResolvePath(path, where)) return error;
  if (!where.device.empty()) return record_.Refuse(dos_error::kAccessDenied, path, failure_text::kDevice);
  if (const int error = table_.MayRemove(where)) return error;
  if (table_.Handles().Full()) return record_.Fail(dos_error::kNoHandle);
  struct stat old_file {};
  if (lstat(where.host_file.c_str(), &old_file) != 0) return table_.FailHost(errno, Transfer::kWrite, true);
  return MakeHiddenFile(where, &old_file, handle);
}

// The new file is made beside the old one under a name DOS cannot see (not
// an 8.3 name), with the old file's permissions and owner so that the board
// can still write it, and locked at once, so that no other program takes it
// before the run has it and a later run's claim of the folder leaves it.
int PosixReplacement::MakeHiddenFile(const ResolvedPath& where, const struct stat* old_file, Handle& handle) {
  std::string hidden =
      table_.Resolver().Join(where.directory, std::string(kHiddenFilePrefix) + "XXXXXX");
  table_.SetAttempt(where.directory);
  const int fd = MakeGuardedHiddenFile(hidden, 0);
  if (fd < 0) {
    if (errno == ENOSPC || errno == EDQUOT) {
      record_.SetCause(HostCause{where.directory, ErrnoText(errno), "make room on the disk"});
      return record_.Fail(dos_error::kDiskFull);
    }
    return table_.FailHost(errno, Transfer::kWrite, true);
  }
  if (old_file != nullptr) CopyPermissions(where.host_file, *old_file, fd);
  LockForSharing(fd, true);
  struct stat info {};
  fstat(fd, &info);
  PosixOpenRequest request;
  request.host_path = hidden;
  request.drive = where.drive;
  request.directory = where.directory;
  PosixOpenFile file = table_.MakeOpenFile(fd, request, info, true);
  file.hidden = true;
  // Its commits sync its data only: the hidden name need not survive a
  // crash, and ReplaceWith commits the folder once the file has the old
  // file's name.
  return table_.AddOpenFile(std::move(file), handle);
}

// A look at the name that fails for another reason than a missing name
// (an I/O error) is that error, not a sign of another file. Where the
// lookup saw no file (its own look failed), the host name the old file was
// opened by is looked at: still the old file, it is the name to replace.
int PosixReplacement::NameHoldsOld(const ResolvedPath& where, const PosixOpenFile& old) {
  const std::string& named_path = where.found() ? where.host_file : old.host_path;
  struct stat at_name {};
  struct stat held {};
  const bool named = lstat(named_path.c_str(), &at_name) == 0;
  if (!named && errno != ENOENT) {
    table_.SetAttempt(named_path);
    return table_.FailHost(errno, Transfer::kRead, true);
  }
  if (fstat(old.fd, &held) != 0) {
    table_.SetAttempt(old.host_path);
    return table_.FailHost(errno, Transfer::kRead, true);
  }
  if (named && at_name.st_dev == held.st_dev && at_name.st_ino == held.st_ino) return dos_error::kNone;
  return record_.Refuse(dos_error::kFileExists, named_path,
                        "another program has put another file at the log's name, or removed it",
                        failure_text::kReplacedRemedy);
}

// Between the check that the name still holds the old file and the rename,
// another program could still put a file at the name, and the rename would
// take its place. POSIX has no rename on condition (Linux's RENAME_EXCHANGE
// would only move the intruder aside, not keep it at the name), so the
// window stays, as small as two system calls. The rename is committed with
// the file's next commit, not here: the caller carries what a board wrote
// to the old file in the moment of the rename first, before a board that
// appends without a lock writes to the new one.
int PosixReplacement::ReplaceWith(Handle handle, const std::string& path, Handle old_file) {
  PosixOpenFile* file = table_.Find(handle);
  PosixOpenFile* old = table_.Find(old_file);
  if (file == nullptr || !file->hidden || old == nullptr || old->device) {
    return record_.Fail(dos_error::kInvalidHandle);
  }
  table_.SetAttempt(file->host_path);
  if (const int unwritten = PosixFileTable::WriteOutGathered(*file)) {
    return table_.FailHost(unwritten, Transfer::kWrite, true);
  }
  table_.FlushAllGathered(file);
  ResolvedPath where;
  if (const int error = table_.ResolvePath(path, where)) return error;
  if (const int error = NameHoldsOld(where, *old)) return error;
  const std::string host = where.found() ? where.host_file : old->host_path;
  if (rename(file->host_path.c_str(), host.c_str()) != 0) {
    const int error = errno;
    if (error == ENOSPC || error == EDQUOT) {
      record_.SetCause(HostCause{host, ErrnoText(error), "make room on the disk"});
      return record_.Fail(dos_error::kDiskFull);
    }
    table_.SetAttempt(host);
    return table_.FailHost(error, Transfer::kWrite, true);
  }
  ReleaseHiddenFile(file->host_path);
  file->hidden = false;
  file->host_path = host;
  // At the log's name the file is shared with programs that append to it
  // without a lock: what the run writes now follows what they wrote.
  fcntl(file->fd, F_SETFL, fcntl(file->fd, F_GETFL) | O_APPEND);
  file->directory = where.directory;
  file->rename_uncommitted = true;
  return record_.Succeed();
}

// ---- the copy beside its target

int PosixReplacement::MayTakeName(const ResolvedPath& where) {
  if (!where.name_valid) {
    return record_.Refuse(dos_error::kPathNotFound, table_.Attempt(), failure_text::kNotDosName);
  }
  if (where.invisible_entry) {
    return record_.Refuse(dos_error::kAccessDenied, where.host_file,
                          "the name is held by a host entry that is not a regular file");
  }
  if (!where.found()) return dos_error::kNone;
  return table_.MayRemove(where);
}

int PosixReplacement::CreateToReplace(const std::string& path, Handle& handle) {
  table_.FlushAllGathered();
  ResolvedPath where;
  if (const int error = table_.ResolvePath(path, where)) return error;
  if (!where.device.empty()) return record_.Fail(dos_error::kInvalidFunction);  // Create opens it
  if (const int error = MayTakeName(where)) return error;
  if (table_.Handles().Full()) return record_.Fail(dos_error::kNoHandle);
  return MakeHiddenFile(where, nullptr, handle);
}

// The name is looked up again: the target may have come or gone while the
// copy was written. A new file takes the name as Create would give it.
int PosixReplacement::PutInPlace(Handle handle, const std::string& path) {
  PosixOpenFile* file = table_.Find(handle);
  if (file == nullptr || !file->hidden) return record_.Fail(dos_error::kInvalidHandle);
  table_.SetAttempt(file->host_path);
  if (const int unwritten = PosixFileTable::WriteOutGathered(*file)) {
    return table_.FailHost(unwritten, Transfer::kWrite, true);
  }
  ResolvedPath where;
  if (const int error = table_.ResolvePath(path, where)) return error;
  if (!where.device.empty()) return record_.Refuse(dos_error::kAccessDenied, path, failure_text::kDevice);
  if (const int error = MayTakeName(where)) return error;
  if (where.directory != file->directory) {
    return record_.Refuse(dos_error::kAccessDenied, path, "the copy was made in another folder");
  }
  const std::string host = where.found() ? where.host_file : table_.NewFileHostPath(where);
  if (std::rename(file->host_path.c_str(), host.c_str()) != 0) {
    const int error = errno;
    table_.SetAttempt(host);
    if (error == ENOSPC || error == EDQUOT) {
      record_.SetCause(HostCause{host, ErrnoText(error), "make room on the disk"});
      return record_.Fail(dos_error::kDiskFull);
    }
    return table_.FailHost(error, Transfer::kWrite, true);
  }
  ReleaseHiddenFile(file->host_path);
  file->hidden = false;
  file->host_path = host;
  return table_.SyncDirectory(where.directory);
}

// ---- the dry run's looks

int PosixReplacement::LookAtFolderWrite(const std::string& path) {
  table_.FlushAllGathered();
  platform::ResolvedPath where;
  if (const int error = table_.ResolvePath(path, where)) return error;
  if (faccessat(AT_FDCWD, where.directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
    return record_.Succeed();
  const int error = errno;
  if (error != EACCES && error != EPERM && error != EROFS) return record_.Succeed();
  return record_.Refuse(dos_error::kAccessDenied, where.directory, std::strerror(error));
}

// The new log, which this run makes and so owns, must still let the log's
// owner do all it could do with the log.
int PosixReplacement::LookAtOwnerKept(const std::string& path) {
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
