// The services of PosixFiles that work on names: deleting, the file made
// beside another one and put in its place, comparing, searching, and the
// drives' current directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/posix/posix_errors.h"
#include "host/posix/posix_file_rules.h"
#include "host/posix/posix_files.h"
#include "host/posix/posix_hidden_file_guard.h"
#include "host/posix/posix_permissions_copy.h"
#include "platform/failure_texts.h"

namespace lopshear::posix {

namespace dos_error = platform::dos_error;
namespace failure_text = platform::failure_text;
using platform::EntryKind;
using platform::FindResult;
using platform::HostCause;
using platform::ResolvedPath;
using platform::Transfer;

int PosixFiles::Delete(const std::string& path) {
  table_.FlushAllGathered();
  ResolvedPath where;
  if (const int error = table_.ResolvePath(path, where)) return error;
  if (!where.device.empty()) return record_.Refuse(dos_error::kAccessDenied, path, failure_text::kDevice);
  if (const int error = table_.MayRemove(where)) return error;
  if (unlink(where.host_file.c_str()) != 0) return table_.FailHost(errno, Transfer::kWrite, true);
  table_.RememberRemoved(where);
  return record_.Succeed();
}

int PosixFiles::CreateBeside(const std::string& path, Handle& handle) {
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
int PosixFiles::MakeHiddenFile(const ResolvedPath& where, const struct stat* old_file, Handle& handle) {
  std::string hidden = table_.Resolver().Join(where.directory, std::string(kHiddenFilePrefix) + "XXXXXX");
  table_.SetAttempt(where.directory);
  const int fd = mkostemp(hidden.data(), O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOSPC || errno == EDQUOT) {
      record_.SetCause(HostCause{where.directory, ErrnoText(errno), "make room on the disk"});
      return record_.Fail(dos_error::kDiskFull);
    }
    return table_.FailHost(errno, Transfer::kWrite, true);
  }
  GuardHiddenFile(hidden);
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
int PosixFiles::NameHoldsOld(const ResolvedPath& where, const PosixOpenFile& old) {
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
int PosixFiles::ReplaceWith(Handle handle, const std::string& path, Handle old_file) {
  PosixOpenFile* file = table_.Find(handle);
  PosixOpenFile* old = table_.Find(old_file);
  if (file == nullptr || !file->hidden || old == nullptr || old->device) {
    return record_.Fail(dos_error::kInvalidHandle);
  }
  table_.SetAttempt(file->host_path);
  if (const int unwritten = table_.WriteOutGathered(*file)) return table_.FailHost(unwritten, Transfer::kWrite, true);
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

int PosixFiles::SameFile(const std::string& first, const std::string& second, bool& same) {
  table_.FlushAllGathered();
  same = false;
  struct stat info[2] {};
  const std::string* paths[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    ResolvedPath where;
    if (const int error = table_.ResolvePath(*paths[i], where)) return error;
    if (!where.device.empty() || !where.found()) return record_.Succeed();
    if (stat(where.host_file.c_str(), &info[i]) != 0) return record_.Succeed();
  }
  same = info[0].st_dev == info[1].st_dev && info[0].st_ino == info[1].st_ino;
  return record_.Succeed();
}

// ---- directory search

int PosixFiles::FindFirst(const std::string& pattern, std::uint8_t search_attributes, FindResult& area) {
  table_.FlushAllGathered();
  area = FindResult{};
  ResolvedPath where;
  if (const int error = table_.ResolvePath(pattern, where)) return error;
  int host_error = 0;
  const int error = search_.First(where, search_attributes, area, host_error);
  if (host_error != 0) return table_.FailHost(host_error, Transfer::kRead, true);
  return error == dos_error::kNone ? record_.Succeed() : record_.Fail(error);
}

int PosixFiles::FindNext(FindResult& area) {
  table_.FlushAllGathered();
  const int error = search_.Next(area);
  return error == dos_error::kNone ? record_.Succeed() : record_.Fail(error);
}

// ---- drives

int PosixFiles::CurrentDrive() { return drives_.CurrentDrive(); }

int PosixFiles::CurrentDirectory(int drive, std::string& directory) {
  const int number = drive == 0 ? drives_.CurrentDrive() : drive - 1;
  if (!drives_.Exists(number)) {
    return record_.Refuse(dos_error::kInvalidDrive, std::string(1, static_cast<char>('A' + number)) + ":",
                          "the drive is not mapped", "see LOPSHEAR_DRIVES");
  }
  const auto current = drives_.CurrentDirectory(number);
  if (!current) {
    return record_.Refuse(dos_error::kPathNotFound, drives_.Root(number),
                          "the folder the program was started in has a name that is not an 8.3 name",
                          "give the log's full path with its drive, as in 'C:\\PCB\\MAIN\\CALLER'");
  }
  directory = *current;
  return record_.Succeed();
}

}  // namespace lopshear::posix
