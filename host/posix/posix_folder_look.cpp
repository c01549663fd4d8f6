// PosixFiles' look at a log's folder for a dry run: whether this user may
// make files in it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/posix/posix_files.h"

namespace lopshear::posix {

namespace dos_error = platform::dos_error;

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
