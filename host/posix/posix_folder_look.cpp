// PosixFiles' looks at a log's folder for a dry run: whether another run
// holds it, and whether this user may make files in it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/posix/posix_files.h"

namespace lopshear::posix {

namespace dos_error = platform::dos_error;

// A run's claim is an exclusive flock on the folder: a shared one is
// refused while it stands. The shared lock is let go at once; a run that
// tries its claim in that very moment is refused as if a run held it.
int PosixFiles::LookAtFolderClaim(const std::string& path) {
  table_.FlushAllGathered();
  platform::ResolvedPath where;
  if (const int error = table_.ResolvePath(path, where)) return error;
  int fd;
  do {
    fd = open(where.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return record_.Succeed();  // the copy reports a folder it cannot reach
  struct stat info {};
  const bool held_here =
      fstat(fd, &info) == 0 &&
      std::any_of(claimed_folders_.begin(), claimed_folders_.end(), [&](const auto& claim) {
        return claim.first == FileIdentity{info.st_dev, info.st_ino};
      });
  int locked = 0;
  if (!held_here) {
    do {
      locked = flock(fd, LOCK_SH | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
  }
  const int error = locked != 0 ? errno : 0;
  close(fd);  // lets go of the shared lock
  if (error == EWOULDBLOCK) {
    return record_.Refuse(dos_error::kLockViolation, where.directory,
                          "another run of the program holds this folder", "wait for it to finish");
  }
  return record_.Succeed();
}

int PosixFiles::LookAtFolderWrite(const std::string& path) {
  table_.FlushAllGathered();
  platform::ResolvedPath where;
  if (const int error = table_.ResolvePath(path, where)) return error;
  if (faccessat(AT_FDCWD, where.directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
    return record_.Succeed();
  const int error = errno;
  if (error != EACCES && error != EPERM && error != EROFS) return record_.Succeed();
  return record_.Refuse(dos_error::kAccessDenied, where.directory, std::strerror(error));
}

}  // namespace lopshear::posix
