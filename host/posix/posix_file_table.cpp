/*
 * Keeps the open files together with the one failure record and commit state that all calls on
 * them share. A path goes through ResolvePath, which also sets the host file that later failures
 * name, and then through checks such as MayRemove. An opened descriptor becomes an entry in
 * MakeOpenFile and gets its handle in AddOpenFile. Files open for writing hold bytes in memory, so
 * calls that look at the host flush them first, and a failure met on the way is kept for the
 * handle that gathered them.
 */
#include "host/posix/posix_file_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/posix_errors.h"
#include "host/posix/posix_file_rules.h"
#include "host/posix/posix_hidden_file_guard.h"
#include "platform/dos_devices.h"
#include "platform/failure_texts.h"

namespace lopshear::posix {

namespace dos_error = platform::dos_error;
namespace failure_text = platform::failure_text;
using platform::HostCause;
using platform::ResolvedPath;
using platform::Transfer;

// The null device is known by its device number, not its name, so another node for the same device
// counts too. A terminal gets both console bits whichever way fd was opened, and a failed stat
// only leaves the null bit unset.
std::uint16_t CharacterDeviceBits(int fd) {
  namespace device_info = platform::device_info;
  std::uint16_t bits = 0;
  if (isatty(fd)) bits |= device_info::kConsoleInput | device_info::kConsoleOutput;
  struct stat info {};
  struct stat null_device {};
  if (fstat(fd, &info) == 0 && stat("/dev/null", &null_device) == 0 &&
      S_ISCHR(info.st_mode) && info.st_rdev == null_device.st_rdev) {
    bits |= device_info::kNullDevice;
  }
  return bits;
}

PosixFileTable::PosixFileTable(const PosixDriveMap& drives)
    : drives_(drives), resolver_(drives, lister_), calls_(PosixFileCalls::System()) {}

void PosixFileTable::CloseAll() {
  // Hidden files go first: RemoveHidden drops their gathered bytes, so the flush below writes
  // nothing into files already unlinked. The flush must precede the closes, as it needs the
  // descriptors. Resetting each slot makes a second call harmless, such as the destructor's after
  // an explicit one.
  for (auto& file : handles_.Slots()) {
    if (file) RemoveHidden(*file);
  }
  FlushAllGathered();
  for (auto& file : handles_.Slots()) {
    if (file) close(file->fd);
    file.reset();
  }
}

// ---- outcomes

int PosixFileTable::FailHost(int host_errno, Transfer transfer, bool on_disk) {
  // The cause names attempt_, so it must be set, by ResolvePath or SetAttempt, before the host
  // call that may fail.
  record_.SetCause(HostCause{attempt_, ErrnoText(host_errno), {}});
  if (IsFullDisk(host_errno)) {
    record_.Cause().remedy = "make room on the disk (or raise the quota or file-size limit)";
  }
  return record_.Fail(MapErrno(host_errno, transfer, on_disk));
}

int PosixFileTable::NotReady(bool on_disk) {
  return record_.Fail(platform::CriticalFailure(platform::critical_error::kNotReady, on_disk));
}

int PosixFileTable::ResolvePath(const std::string& path, ResolvedPath& where) {
  // A cause left by an earlier call must not be told with this one's failure.
  record_.ClearCause();
  where = resolver_.Resolve(path);
  attempt_ = where.host_file.empty() ? path : where.host_file;
  // Tested ahead of the general errors below, so a missing drive folder is reported as a drive
  // that is not ready, not as a wrong path.
  if (where.drive_not_ready) {
    record_.SetCause(HostCause{drives_.Root(where.drive), "the drive's folder is missing", {}});
    return NotReady(true);
  }
  if (where.host_error != 0) return FailHost(where.host_error, Transfer::kRead, true);
  // Comes before the plain error test, which would otherwise tell an ambiguous name as a missing
  // folder.
  if (!where.ambiguous.empty()) {
    return record_.Refuse(where.error, where.directory.empty() ? path : where.directory,
                          failure_text::Ambiguous(where.ambiguous),
                          failure_text::kAmbiguousRemedy);
  }
  if (where.error != 0) {
    // Separates two reasons for the same kind of error: with Q unmapped, 'Q:\A.TXT' is told as an
    // unmapped drive, while 'SUB\A.TXT' is told as a missing folder.
    const bool drive_given = path.size() >= 2 && path[1] == ':';
    if (drive_given && !drives_.Exists(platform::DriveNumber(path[0]))) {
      return record_.Refuse(where.error, path, std::string("drive ") + path[0] + ": is not mapped",
                            "see LOPSHEAR_DRIVES");
    }
    return record_.Refuse(where.error, path, failure_text::kNoSuchFolder);
  }
  // Success here does not mean that the file exists: callers still test where.device,
  // where.found() and, for new names, where.name_valid.
  return dos_error::kNone;
}

int PosixFileTable::RefuseIf(platform::Refusal refusal, const std::string& host) {
  if (refusal == platform::Refusal::kNone) return dos_error::kNone;
  return record_.Refuse(dos_error::kAccessDenied, host, RefusalReason(refusal));
}

int PosixFileTable::NotFound(const ResolvedPath& where) {
  if (where.invisible_entry) {
    return record_.Refuse(dos_error::kFileNotFound, where.host_file,
                          "not a regular file: pipes, devices, sockets and dangling links are "
                          "invisible to DOS");
  }
  return record_.Refuse(dos_error::kFileNotFound, where.host_file, ErrnoText(ENOENT));
}

// A missing name is an error here, so a caller that also accepts a new name tests found() first,
// as MayTakeName does.
int PosixFileTable::MayRemove(const ResolvedPath& where) {
  if (!where.found()) return NotFound(where);
  const std::string& host = where.host_file;
  if (const int error = RefuseIf(platform::OverwriteRefusal(where.entry), host)) return error;
  // The entry itself, not only what a link would reach, is a plain file.
  struct stat info {};
  if (lstat(host.c_str(), &info) != 0) return FailHost(errno, Transfer::kWrite, true);
  // unlink and rename act on the entry itself, so a link let through here would be removed or
  // replaced in place of the file it points to.
  if (!S_ISREG(info.st_mode)) {
    return record_.Refuse(dos_error::kAccessDenied, host, failure_text::kNotRegular);
  }
  return dos_error::kNone;
}

// ---- names

std::string PosixFileTable::NewFileHostPath(const ResolvedPath& where) const {
  return resolver_.Join(where.directory, spellings_.ForNewFile(where.directory, where.dos_name));
}

// Keyed by folder, and holds the host's spelling rather than the DOS name, for NewFileHostPath to
// reuse.
void PosixFileTable::RememberRemoved(const ResolvedPath& where) {
  spellings_.Remember(where.directory, where.host_name);
}

// ---- open files

PosixOpenFile PosixFileTable::MakeOpenFile(int fd, const PosixOpenRequest& request, const struct stat& info,
                                           bool writing) {
  PosixOpenFile file;
  file.fd = fd;
  file.drive = request.drive;
  file.directory = request.directory;
  file.host_path = request.host_path;
  // Handles opened through different names of one file share this identity, which is how
  // FlushGatheredOf and the commit marks find them.
  file.identity = {info.st_dev, info.st_ino};
  // Exactly one of device, gathered and read_ahead gets set, and later calls choose their route by
  // which one is present: WriteToFile, for one, takes a missing gathered to mean open for reading
  // only.
  if (S_ISCHR(info.st_mode)) {
    file.device = PosixOpenFile::Device{CharacterDeviceBits(fd), false};
  } else if (writing) {
    file.gathered.emplace(calls_);
  } else {
    file.read_ahead.emplace();
  }
  return file;
}

int PosixFileTable::AddOpenFile(PosixOpenFile file, Handle& handle) {
  // Copied before the move, because the failure path still needs it. This function takes over the
  // descriptor in either case: when the table is full it closes it, so the caller must not.
  const int fd = file.fd;
  // A file opened again may have been changed by others, or emptied.
  ForgetCommit(file.identity);
  const auto entered = handles_.Enter(std::move(file));
  if (!entered) {
    close(fd);
    return record_.Fail(dos_error::kNoHandle);
  }
  handle = *entered;
  return record_.Succeed();
}

int PosixFileTable::SyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return record_.Succeed();  // nothing that could be synced
  // errno is saved before close, which could overwrite it.
  const int failure = calls_.sync(fd) != 0 ? errno : 0;
  close(fd);
  // EINVAL is taken as a folder that does not support syncing, so it counts as success. attempt_
  // changes only on a real failure, which then names the folder.
  if (failure != 0 && failure != EINVAL) {
    attempt_ = directory;
    return FailHost(failure, Transfer::kWrite, true);
  }
  return record_.Succeed();
}

void PosixFileTable::RemoveHidden(PosixOpenFile& file) {
  if (!file.hidden) return;
  // Without this, a later flush would write the bytes into a file that no longer has a name.
  // Clearing hidden at the end makes a repeated call do nothing.
  if (file.gathered) file.gathered->Forget();
  unlink(file.host_path.c_str());
  ReleaseHiddenFile(file.host_path);
  file.hidden = false;
}

// ---- gathered writes

int PosixFileTable::WriteOutGathered(PosixOpenFile& file) {
  // Devices and files open for reading gather nothing and give 0, so callers need not test for
  // them. The result is a host errno, not a DOS error.
  return file.gathered ? file.gathered->WriteOut(file.fd) : 0;
}

// Write passes its own file as except, so that consecutive writes can go on filling one window.
// Failures are not returned: the call that caused the flush carries on, and the gathering handle
// reports them later.
void PosixFileTable::FlushAllGathered(const PosixOpenFile* except) {
  for (auto& file : handles_.Slots()) {
    if (!file || &*file == except || !file->gathered || !file->gathered->Holding()) continue;
    if (const int failure = file->gathered->Flush(file->fd)) file->gathered->KeepFailure(failure);
  }
}

void PosixFileTable::FlushGatheredOf(const FileIdentity& identity) {
  for (auto& file : handles_.Slots()) {
    // The loop goes on after a match, since one file may be open for writing on several handles,
    // each with its own window.
    if (!file || file->identity != identity || !file->gathered || !file->gathered->Holding()) continue;
    if (const int failure = file->gathered->Flush(file->fd)) file->gathered->KeepFailure(failure);
  }
}

}  // namespace lopshear::posix
