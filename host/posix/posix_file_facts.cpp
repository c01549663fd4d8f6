// Facts of the host that the reason lines tell and DOS has no call for:
// the room on a disk, the file-size limit, a drive's host folder. They look
// names up without touching the last call's failure or cause. And the one
// call that answers every question beside DOS's.
#include <sys/resource.h>
#include <sys/statvfs.h>

#include "host/posix/posix_files.h"

namespace lopshear::posix {

std::optional<std::uint64_t> PosixFiles::FreeSpace(const std::string& path) {
  const platform::ResolvedPath where = table_.Resolver().Resolve(path);
  if (where.directory.empty()) return std::nullopt;
  struct statvfs info {};
  if (statvfs(where.directory.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::optional<std::uint64_t> PosixFiles::FileSizeLimit() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::string PosixFiles::DriveFolder(int drive) {
  return drives_.Exists(drive) ? drives_.Root(drive) : std::string();
}

int PosixFiles::Ask(const platform::HostQuery& query, platform::HostAnswer& answer) {
  using platform::HostQuestion;
  std::optional<std::uint64_t> number;
  switch (query.question) {
    case HostQuestion::kFolderClaim: return LookAtFolderClaim(query.path);
    case HostQuestion::kFolderWrite: return LookAtFolderWrite(query.path);
    case HostQuestion::kOwnerKept: return LookAtOwnerKept(query.path);
    case HostQuestion::kFreeSpace: number = FreeSpace(query.path); break;
    case HostQuestion::kFileSizeLimit: number = FileSizeLimit(); break;
    case HostQuestion::kDriveFolder:
      answer.text = DriveFolder(query.drive);
      return platform::dos_error::kNone;
  }
  if (!number) return platform::dos_error::kInvalidFunction;
  answer.number = *number;
  return platform::dos_error::kNone;
}

int PosixFiles::HostDescriptor(Handle handle) {
  const PosixOpenFile* file = table_.Find(handle);
  if (file == nullptr || file->device) return -1;
  // What is done with the descriptor is not seen here: a commit after it
  // is made.
  table_.ForgetCommit(file->identity);
  return file->fd;
}

}  // namespace lopshear::posix
