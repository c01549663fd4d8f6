// The services of PosixFiles for a copy that takes its target's name only
// once it is whole: the copy is written beside the target under a hidden
// name (as CreateBeside's new files are), then renamed over whatever holds
// the name, or takes it new. A copy that fails or is stopped leaves the old
// file at the name as it was.
#include <cerrno>
#include <cstdio>

#include "host/posix/posix_errors.h"
#include "host/posix/posix_files.h"
#include "host/posix/posix_hidden_file_guard.h"
#include "platform/failure_texts.h"

namespace lopshear::posix {

namespace dos_error = platform::dos_error;
namespace failure_text = platform::failure_text;
using platform::HostCause;
using platform::ResolvedPath;
using platform::Transfer;

int PosixFiles::MayTakeName(const ResolvedPath& where) {
  if (!where.name_valid) return record_.Refuse(dos_error::kPathNotFound, table_.Attempt(), failure_text::kNotDosName);
  if (where.invisible_entry) {
    return record_.Refuse(dos_error::kAccessDenied, where.host_file,
                          "the name is held by a host entry that is not a regular file");
  }
  if (!where.found()) return dos_error::kNone;
  return table_.MayRemove(where);
}

int PosixFiles::CreateToReplace(const std::string& path, Handle& handle) {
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
int PosixFiles::PutInPlace(Handle handle, const std::string& path) {
  PosixOpenFile* file = table_.Find(handle);
  if (file == nullptr || !file->hidden) return record_.Fail(dos_error::kInvalidHandle);
  table_.SetAttempt(file->host_path);
  if (const int unwritten = table_.WriteOutGathered(*file)) return table_.FailHost(unwritten, Transfer::kWrite, true);
  ResolvedPath where;
  if (const int error = table_.ResolvePath(path, where)) return error;
  if (!where.device.empty()) return record_.Refuse(dos_error::kAccessDenied, path, failure_text::kDevice);
  if (const int error = MayTakeName(where)) return error;
  if (where.directory != file->directory) {
    return record_.Refuse(dos_error::kAccessDenied, path, "the copy was made in another folder");
  }
  const std::string host =
      where.found() ? where.host_file
                    : table_.NewFileHostPath(where);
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

}  // namespace lopshear::posix
