/*
 * Carries out DOS file calls with POSIX ones, answering with a DOS error code and keeping the
 * failure in a record shared with the file table. Open and Create resolve a DOS name, build a
 * request and pass it to OpenHost, which opens, examines and locks the host file and enters it in
 * the table; later calls find it there by handle. Bytes gathered for writing are flushed before
 * the program's calls look at names, so that the host's files show what has been written. Commits
 * are remembered by file identity, not by handle.
 */
#include "host/posix/posix_dos_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/posix_errors.h"
#include "host/posix/posix_file_rules.h"
#include "platform/dos_devices.h"
#include "platform/failure_texts.h"

namespace lopshear::posix {

namespace attribute = platform::attribute;
namespace dos_error = platform::dos_error;
namespace failure_text = platform::failure_text;
using platform::FindResult;
using platform::HostCause;
using platform::OpenAccess;
using platform::ResolvedPath;
using platform::Transfer;

namespace {

// The host file of a DOS device: "/dev/null", "/dev/tty", or "" for a
// device this machine does not have.
std::string DeviceFile(const std::string& device) {
  // The comparison is exact, so a device name has to arrive in capitals. Any other name, such as
  // PRN, gives the empty string, which OpenDevice turns into a not-ready failure.
  if (device == "NUL") return "/dev/null";
  if (device == "CON") return "/dev/tty";
  return {};
}

int AccessFlags(OpenAccess access) {
  switch (access) {
    case OpenAccess::kReadOnly: return O_RDONLY;
    case OpenAccess::kWriteOnly: return O_WRONLY;
    case OpenAccess::kReadWrite: return O_RDWR;
  }
  // Reached only by a value outside the enumeration; read-only is the access that can change
  // nothing.
  return O_RDONLY;
}

}  // namespace

// The record and the drives are references into the table, so a failure noted by the table is the
// one that ExtendedError and LastHostCause report here.
PosixDosFiles::PosixDosFiles(PosixFileTable& table)
    : table_(table), record_(table.Record()), drives_(table.Drives()), search_(table.Resolver()) {}

void PosixDosFiles::SetCriticalErrorHandler(platform::CriticalErrorHandler handler) {
  record_.SetHandler(std::move(handler));
}

// ---- opening

int PosixDosFiles::OpenHost(const PosixOpenRequest& request, Handle& handle) {
  // Checked before the host is asked, so that a Create without a free handle neither makes a file
  // nor empties one.
  if (table_.Handles().Full()) return record_.Fail(dos_error::kNoHandle);

  // The access mode is a value inside the flags, not a bit of its own, so it is masked out before
  // it is compared: O_RDWR | O_CREAT counts as writing.
  const bool writing = (request.flags & O_ACCMODE) != O_RDONLY;
  // Never blocks on a pipe that took a file's place meanwhile; a writing
  // open never follows a link.
  const int flags = request.flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (writing ? O_NOFOLLOW : 0);
  int fd;
  do {
    fd = open(request.host_path.c_str(), flags, request.mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // O_NOFOLLOW makes a link at the end of the path fail with ELOOP. A reading open follows
    // links, so there ELOOP means too many of them and takes the general way below.
    if (errno == ELOOP && writing) {
      return record_.Refuse(dos_error::kAccessDenied, request.host_path, kLinkReason);
    }
    if (request.created && (errno == ENOSPC || errno == EDQUOT)) {
      // No room for a directory entry.
      record_.SetCause(HostCause{request.host_path, ErrnoText(errno), {}});
      return record_.Fail(platform::DosFailure(dos_error::kAccessDenied, dos_error::kCannotMake));
    }
    return table_.FailHost(errno, writing ? Transfer::kWrite : Transfer::kRead, true);
  }

  // The descriptor is examined, not the name, so the answer is about what was really opened even
  // if the name has changed hands since. Character devices pass because OpenDevice comes through
  // here too; a folder, which a reading open can get, is refused.
  struct stat info {};
  const bool examined = fstat(fd, &info) == 0;
  const bool regular = examined && S_ISREG(info.st_mode);
  if (!regular && !(examined && S_ISCHR(info.st_mode))) {
    close(fd);
    return record_.Refuse(dos_error::kAccessDenied, request.host_path, failure_text::kNotRegular);
  }
  // Non-blocking mode was wanted for the open alone. Left on, a read from a terminal with no input
  // would fail with EAGAIN instead of waiting.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (regular && !LockForSharing(fd, writing)) {
    // Another program holds the file: refused as a sharing violation, and
    // a file being created is not emptied under its writer.
    close(fd);
    record_.SetCause(HostCause{request.host_path, "locked by another program", failure_text::kLockedRemedy});
    return record_.Fail(platform::DosFailure(dos_error::kAccessDenied, dos_error::kSharingViolation));
  }
  if (regular && request.truncate_after_lock && ftruncate(fd, 0) != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    close(fd);
    return table_.FailHost(error, Transfer::kWrite, true);
  }
  // O_CREAT does not tell whether the file was new, so one that was there already is entered too;
  // that costs no more than a directory sync at its commit.
  if (request.created && regular) created_files_.insert({info.st_dev, info.st_ino});
  return table_.AddOpenFile(table_.MakeOpenFile(fd, request, info, writing), handle);
}

int PosixDosFiles::OpenDevice(const std::string& device, OpenAccess access, Handle& handle) {
  const std::string host_file = DeviceFile(device);
  if (host_file.empty()) {
    record_.SetCause(HostCause{table_.Attempt(), "this machine has no such device", {}});
    return table_.NotReady(false);
  }
  PosixOpenRequest request;
  request.host_path = host_file;
  request.flags = AccessFlags(access);
  // A device name belongs to no drive, so the current one stands in.
  request.drive = drives_.CurrentDrive();
  return OpenHost(request, handle);
}

int PosixDosFiles::Open(const std::string& path, OpenAccess access, Handle& handle) {
  table_.FlushAllGathered();
  ResolvedPath where;
  if (const int error = table_.ResolvePath(path, where)) return error;
  // Devices are taken before the directory entry is looked at: NUL opens although no such file is
  // found.
  if (!where.device.empty()) return OpenDevice(where.device, access, handle);
  if (!where.found()) return table_.NotFound(where);

  const std::string& host = where.host_file;
  const bool writing = access != OpenAccess::kReadOnly;
  if (const int error = table_.RefuseIf(platform::OpenRefusal(where.entry, writing), host)) return error;
  PosixOpenRequest request;
  request.host_path = host;
  request.flags = AccessFlags(access);
  request.drive = where.drive;
  request.directory = where.directory;
  return OpenHost(request, handle);
}

int PosixDosFiles::Create(const std::string& path, std::uint8_t attributes, Handle& handle) {
  table_.FlushAllGathered();
  ResolvedPath where;
  if (const int error = table_.ResolvePath(path, where)) return error;
  if (!where.device.empty()) return OpenDevice(where.device, OpenAccess::kReadWrite, handle);
  if (!where.name_valid) {
    return record_.Refuse(dos_error::kPathNotFound, table_.Attempt(), failure_text::kNotDosName);
  }
  if (where.invisible_entry) {
    return record_.Refuse(dos_error::kAccessDenied, where.host_file,
                          "the name is held by a host entry that is not a regular file");
  }

  // An existing file keeps the host name it has, so that no second host file arises for the same
  // DOS name; only a new one is given a name.
  std::string host;
  if (where.found()) {
    host = where.host_file;
    if (const int error = table_.RefuseIf(platform::OverwriteRefusal(where.entry), host)) return error;
  } else {
    host = table_.NewFileHostPath(where);
  }
  PosixOpenRequest request;
  request.host_path = host;
  request.flags = O_RDWR | O_CREAT;
  // The mode counts only when the open makes the file; an existing one keeps its own. With a umask
  // of 022, 0666 becomes 0644 and 0444 stays. A new read-only file can still be written through
  // this handle, since the host checks the mode at later opens.
  request.mode = (attributes & attribute::kReadOnly) != 0 ? 0444 : 0666;
  request.drive = where.drive;
  request.directory = where.directory;
  request.created = true;
  // Emptied only once the file is locked, so that a file another program
  // is writing is never cut under it.
  request.truncate_after_lock = true;
  return OpenHost(request, handle);
}

// ---- reading, closing, committing

int PosixDosFiles::ReadStandard(Handle handle, unsigned char* buffer, std::size_t count, std::size_t& done) {
  // A standard handle is itself the host descriptor. One read is made and no more, so a terminal
  // or pipe delivers what it has; zero bytes, the end of input, is a success.
  const ssize_t n = ReadRetrying(handle, buffer, count);
  if (n < 0) return table_.FailHost(errno, Transfer::kRead, false);
  done = static_cast<std::size_t>(n);
  return record_.Succeed();
}

// Without read-ahead (a device, a file open for writing too): a disk file
// delivers all that was asked for unless it ends first, a device what it has.
int PosixDosFiles::ReadDirect(PosixOpenFile& file, unsigned char* buffer, std::size_t count,
                              std::size_t& done) {
  // Asked for 100 bytes of a file with 60 left, the first read brings 60, the second 0, and the
  // call succeeds with done at 60.
  while (done < count) {
    const ssize_t n = ReadRetrying(file.fd, buffer + done, count - done);
    if (n < 0) {
      // Bytes already delivered are not thrown away for a later failure: the call succeeds short,
      // and a failure that lasts is reported by the next call, which starts with nothing done.
      if (done > 0) break;
      if (errno == EBADF) return record_.Fail(dos_error::kAccessDenied);  // a write-only handle
      return table_.FailHost(errno, Transfer::kRead, !file.device);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    // Another read could wait for input that has not been typed yet, although there is some to
    // hand over.
    if (file.device) break;
  }
  return record_.Succeed();
}

int PosixDosFiles::Read(Handle handle, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  if (platform::IsStandardHandle(handle)) return ReadStandard(handle, bytes, count, done);
  PosixOpenFile* file = table_.Find(handle);
  if (file == nullptr) return record_.Fail(dos_error::kInvalidHandle);
  table_.SetAttempt(file->host_path);  // a read error names the file read
  // Bytes written through another handle may still be gathered in memory; they must be on the host
  // file before this handle reads it.
  table_.FlushGatheredOf(file->identity);
  if (!file->read_ahead) return ReadDirect(*file, bytes, count, done);
  // The read-ahead answers with an errno value, 0 for success, so it goes through FailHost to
  // become a DOS error.
  if (const int failure = file->read_ahead->Read(file->fd, bytes, count, done)) {
    return table_.FailHost(failure, Transfer::kRead, true);
  }
  return record_.Succeed();
}

int PosixDosFiles::Close(Handle handle) {
  PosixOpenFile* file = table_.Find(handle);
  if (file == nullptr) return record_.Fail(dos_error::kInvalidHandle);
  // What is needed later is copied now, since the entry is not to be used once the handle is
  // removed.
  const int fd = file->fd;
  const bool on_disk = !file->device;
  table_.SetAttempt(file->host_path);
  // A hidden file not yet in place goes, before its descriptor closes.
  PosixFileTable::RemoveHidden(*file);
  // A failure here is kept and not returned at once: the descriptor must be closed and the handle
  // freed all the same.
  const int unwritten = PosixFileTable::WriteOutGathered(*file);
  // Once closed, the file's number may name another file.
  table_.ForgetCommit(file->identity);
  table_.Handles().Remove(handle);
  // The handle is gone whatever close reports; a late write failure of the
  // host (a network disk, a full quota) is still reported.
  const int closed = table_.Calls().close(fd) != 0 && errno != EINTR ? errno : 0;
  // Of two failures the earlier one is reported.
  if (unwritten != 0) return table_.FailHost(unwritten, Transfer::kWrite, on_disk);
  if (closed != 0) return table_.FailHost(closed, Transfer::kWrite, on_disk);
  return record_.Succeed();
}

int PosixDosFiles::Commit(Handle handle) {
  if (platform::IsStandardHandle(handle)) return record_.Succeed();
  PosixOpenFile* file = table_.Find(handle);
  if (file == nullptr) return record_.Fail(dos_error::kInvalidHandle);
  if (file->device) return record_.Succeed();
  // Every write and cut forgets the file's commit, so this one would bring
  // nothing (a new log is committed at its close and before its rename).
  const bool data_committed = table_.IsCommitted(file->identity);
  // Data and rename are committed apart: after a rename of a file whose data is committed, the
  // sync of the data is skipped and only the directory is synced.
  if (data_committed && !file->rename_uncommitted) return record_.Succeed();
  table_.SetAttempt(file->host_path);
  if (!data_committed) {
    if (const int unwritten = PosixFileTable::WriteOutGathered(*file)) {
      return table_.FailHost(unwritten, Transfer::kWrite, true);
    }
    // Other handles of the same file have their gathered bytes committed too.
    table_.FlushGatheredOf(file->identity);
    // EINVAL says that the descriptor is of a kind that cannot be synced, which is no write
    // failure.
    if (table_.Calls().sync(file->fd) != 0 && errno != EINVAL) {
      return table_.FailHost(errno, Transfer::kWrite, true);
    }
  }
  // A new file's directory entry must reach the disk too, whichever of its
  // handles commits it, and so must a rename into place.
  if (created_files_.count(file->identity) != 0 || file->rename_uncommitted) {
    const int synced = table_.SyncDirectory(file->directory);
    if (synced != dos_error::kNone) return synced;
  }
  // Reached only when every sync needed has succeeded. If the directory's fails, the data is not
  // marked either, and the next Commit does both again.
  file->rename_uncommitted = false;
  table_.MarkCommitted(file->identity);
  return record_.Succeed();
}

// ---- devices

int PosixDosFiles::GetDeviceInfo(Handle handle, std::uint16_t& info) {
  info = 0;
  if (platform::IsStandardHandle(handle)) {
    // Standard handles may be redirected, so the host is asked what they are: output sent to a
    // file answers as a disk file on the current drive, a terminal as a character device. A closed
    // descriptor fails fstat and is an invalid handle.
    struct stat status {};
    if (fstat(handle, &status) != 0) return record_.Fail(dos_error::kInvalidHandle);
    const bool raw = table_.Handles().StandardRaw(handle);
    info = S_ISCHR(status.st_mode) ? platform::CharacterDeviceInfo(CharacterDeviceBits(handle), raw)
                                   : platform::DiskFileInfo(drives_.CurrentDrive());
    return record_.Succeed();
  }
  PosixOpenFile* file = table_.Find(handle);
  if (file == nullptr) return record_.Fail(dos_error::kInvalidHandle);
  info = file->device ? platform::CharacterDeviceInfo(file->device->bits, file->device->raw_mode)
                      : platform::DiskFileInfo(file->drive);
  return record_.Succeed();
}

int PosixDosFiles::SetDeviceInfo(Handle handle, std::uint16_t info) {
  // Of the whole word only the raw-mode bit is taken; the others are ignored. Disk files have no
  // such mode and are refused.
  const bool raw = (info & platform::device_info::kRawMode) != 0;
  if (platform::IsStandardHandle(handle)) {
    struct stat status {};
    if (fstat(handle, &status) != 0) return record_.Fail(dos_error::kInvalidHandle);
    if (!S_ISCHR(status.st_mode)) return record_.Fail(dos_error::kInvalidFunction);
    table_.Handles().SetStandardRaw(handle, raw);
    return record_.Succeed();
  }
  PosixOpenFile* file = table_.Find(handle);
  if (file == nullptr) return record_.Fail(dos_error::kInvalidHandle);
  if (!file->device) return record_.Fail(dos_error::kInvalidFunction);
  file->device->raw_mode = raw;
  return record_.Succeed();
}

// ---- deleting, comparing

int PosixDosFiles::Delete(const std::string& path) {
  table_.FlushAllGathered();
  ResolvedPath where;
  if (const int error = table_.ResolvePath(path, where)) return error;
  if (!where.device.empty()) return record_.Refuse(dos_error::kAccessDenied, path, failure_text::kDevice);
  // Asked first because the host's unlink goes by the folder's permissions, not the file's, and
  // would delete a read-only file.
  if (const int error = table_.MayRemove(where)) return error;
  if (unlink(where.host_file.c_str()) != 0) return table_.FailHost(errno, Transfer::kWrite, true);
  table_.RememberRemoved(where);
  return record_.Succeed();
}

int PosixDosFiles::SameFile(const std::string& first, const std::string& second, bool& same) {
  table_.FlushAllGathered();
  same = false;
  struct stat info[2] {};
  const std::string* paths[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    ResolvedPath where;
    if (const int error = table_.ResolvePath(*paths[i], where)) return error;
    // A device or a missing file is an answer, not a failure: the call succeeds with same left
    // false.
    if (!where.device.empty() || !where.found()) return record_.Succeed();
    if (stat(where.host_file.c_str(), &info[i]) != 0) return record_.Succeed();
  }
  // Inode numbers are unique only within one file system, so the device must match too. Two names
  // that reach one file through links count as the same.
  same = info[0].st_dev == info[1].st_dev && info[0].st_ino == info[1].st_ino;
  return record_.Succeed();
}

// ---- directory search

int PosixDosFiles::FindFirst(const std::string& pattern, std::uint8_t search_attributes, FindResult& area) {
  table_.FlushAllGathered();
  area = FindResult{};
  ResolvedPath where;
  if (const int error = table_.ResolvePath(pattern, where)) return error;
  // The search can fail in two ways: an errno from the host, which goes first and is mapped by
  // FailHost, or a DOS error, which is recorded as it stands.
  int host_error = 0;
  const int error = search_.First(where, search_attributes, area, host_error);
  if (host_error != 0) return table_.FailHost(host_error, Transfer::kRead, true);
  return error == dos_error::kNone ? record_.Succeed() : record_.Fail(error);
}

int PosixDosFiles::FindNext(FindResult& area) {
  table_.FlushAllGathered();
  const int error = search_.Next(area);
  return error == dos_error::kNone ? record_.Succeed() : record_.Fail(error);
}

// ---- drives

int PosixDosFiles::CurrentDrive() { return drives_.CurrentDrive(); }

int PosixDosFiles::CurrentDirectory(int drive, std::string& directory) {
  // The caller counts as DOS does, 0 for the current drive and 1 for A:, while the map counts A:
  // as 0. So 3 becomes 2, which is C:.
  const int number = drive == 0 ? drives_.CurrentDrive() : drive - 1;
  if (!drives_.Exists(number)) {
    return record_.Refuse(dos_error::kInvalidDrive, std::string(1, static_cast<char>('A' + number)) + ":",
                          "the drive is not mapped", "see LOPSHEAR_DRIVES");
  }
  // Nothing and an empty string differ: the empty string is the drive's root and a success.
  const auto current = drives_.CurrentDirectory(number);
  if (!current) {
    return record_.Refuse(dos_error::kPathNotFound, drives_.Root(number),
                          "the folder the program was started in has a name that is not an 8.3 name",
                          "give the log's full path with its drive, as in 'C:\\PCB\\MAIN\\CALLER'");
  }
  directory = *current;
  return record_.Succeed();
}

// ---- facts of the host that the reason lines tell and DOS has no call for

std::optional<std::uint64_t> PosixDosFiles::FreeSpace(const std::string& path) {
  const platform::ResolvedPath where = table_.Resolver().Resolve(path);
  // Only the folder has to be known; the file itself need not exist.
  if (where.directory.empty()) return std::nullopt;
  struct statvfs info {};
  if (statvfs(where.directory.c_str(), &info) != 0) return std::nullopt;
  // f_bavail leaves out blocks reserved for privileged users and counts in units of f_frsize: 1000
  // blocks of 4096 bytes are 4,096,000 bytes. The cast comes first so that the product is made in
  // 64 bits.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::optional<std::uint64_t> PosixDosFiles::FileSizeLimit() {
  struct rlimit limit {};
  // The soft limit is the one the host enforces; an unlimited size is given as nothing.
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::string PosixDosFiles::DriveFolder(int drive) {
  // Root may be asked only for a drive that exists. The number counts from 0 for A:, unlike that
  // of CurrentDirectory.
  return drives_.Exists(drive) ? drives_.Root(drive) : std::string();
}

int PosixDosFiles::HostDescriptor(Handle handle) {
  const PosixOpenFile* file = table_.Find(handle);
  if (file == nullptr || file->device) return -1;
  // What is done with the descriptor is not seen here: a commit after it
  // is made.
  table_.ForgetCommit(file->identity);
  // The descriptor stays the table's: Close closes it, so the caller must not, nor use it after
  // that.
  return file->fd;
}

}  // namespace lopshear::posix
