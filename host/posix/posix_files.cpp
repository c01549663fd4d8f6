#include "host/posix/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "host/posix/posix_errors.h"
#include "host/posix/posix_file_rules.h"
#include "platform/dos_devices.h"
#include "platform/failure_texts.h"

namespace lopshear::posix {

namespace attribute = platform::attribute;
namespace dos_error = platform::dos_error;
namespace failure_text = platform::failure_text;
using platform::EntryKind;
using platform::HostCause;
using platform::OpenAccess;
using platform::ResolvedPath;
using platform::Transfer;

namespace {

// The host file of a DOS device: "/dev/null", "/dev/tty", or "" for a
// device this machine does not have.
std::string DeviceFile(const std::string& device) {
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
  return O_RDONLY;
}

// The console and null bits of a character device.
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

}  // namespace

PosixFiles::PosixFiles(const PosixDriveMap& drives)
    : drives_(drives), resolver_(drives, lister_), search_(resolver_), calls_(PosixFileCalls::System()) {
  // A file-size limit is a full disk: the write falls short instead of the
  // process being killed.
  std::signal(SIGXFSZ, SIG_IGN);
}

PosixFiles::~PosixFiles() {
  for (auto& file : table_.Slots()) {
    if (file) RemoveHidden(*file);
  }
  FlushAllGathered();
  for (auto& file : table_.Slots()) {
    if (file) close(file->fd);
  }
  for (const auto& [identity, fd] : claimed_folders_) close(fd);
}

void PosixFiles::SetCriticalErrorHandler(platform::CriticalErrorHandler handler) {
  record_.SetHandler(std::move(handler));
}

// ---- outcomes

int PosixFiles::FailHost(int host_errno, Transfer transfer, bool on_disk) {
  record_.SetCause(HostCause{attempt_, ErrnoText(host_errno), {}});
  if (IsFullDisk(host_errno)) {
    record_.Cause().remedy = "make room on the disk (or raise the quota or file-size limit)";
  }
  return record_.Fail(MapErrno(host_errno, transfer, on_disk));
}

int PosixFiles::NotReady(bool on_disk) {
  return record_.Fail(platform::CriticalFailure(platform::critical_error::kNotReady, on_disk));
}

int PosixFiles::ResolvePath(const std::string& path, ResolvedPath& where) {
  record_.ClearCause();
  where = resolver_.Resolve(path);
  attempt_ = where.host_file.empty() ? path : where.host_file;
  if (where.drive_not_ready) {
    record_.SetCause(HostCause{drives_.Root(where.drive), "the drive's folder is missing", {}});
    return NotReady(true);
  }
  if (where.host_error != 0) return FailHost(where.host_error, Transfer::kRead, true);
  if (!where.ambiguous.empty()) {
    return record_.Refuse(where.error, where.directory.empty() ? path : where.directory,
                          failure_text::Ambiguous(where.ambiguous),
                          failure_text::kAmbiguousRemedy);
  }
  if (where.error != 0) {
    const bool drive_given = path.size() >= 2 && path[1] == ':';
    if (drive_given && !drives_.Exists(platform::DriveNumber(path[0]))) {
      return record_.Refuse(where.error, path, std::string("drive ") + path[0] + ": is not mapped",
                            "see LOPSHEAR_DRIVES");
    }
    return record_.Refuse(where.error, path, failure_text::kNoSuchFolder);
  }
  return dos_error::kNone;
}

int PosixFiles::RefuseIf(platform::Refusal refusal, const std::string& host) {
  if (refusal == platform::Refusal::kNone) return dos_error::kNone;
  return record_.Refuse(dos_error::kAccessDenied, host, RefusalReason(refusal));
}

int PosixFiles::NotFound(const ResolvedPath& where) {
  if (where.invisible_entry) {
    return record_.Refuse(dos_error::kFileNotFound, where.host_file,
                          "not a regular file: pipes, devices, sockets and dangling links are "
                          "invisible to DOS");
  }
  return record_.Refuse(dos_error::kFileNotFound, where.host_file, ErrnoText(ENOENT));
}

// ---- opening

int PosixFiles::AddOpenFile(OpenFile file, Handle& handle) {
  const int fd = file.fd;
  // A file opened again may have been changed by others, or emptied.
  committed_files_.erase(file.identity);
  const auto entered = table_.Enter(std::move(file));
  if (!entered) {
    close(fd);
    return record_.Fail(dos_error::kNoHandle);
  }
  handle = *entered;
  return record_.Succeed();
}

PosixFiles::OpenFile PosixFiles::MakeOpenFile(int fd, const OpenRequest& request, const struct stat& info,
                                              bool writing) {
  OpenFile file;
  file.fd = fd;
  file.drive = request.drive;
  file.directory = request.directory;
  file.host_path = request.host_path;
  file.identity = {info.st_dev, info.st_ino};
  if (S_ISCHR(info.st_mode)) {
    file.device = Device{CharacterDeviceBits(fd), false};
  } else if (writing) {
    file.gathered.emplace(calls_);
  } else {
    file.read_ahead.emplace();
  }
  return file;
}

int PosixFiles::OpenHost(const OpenRequest& request, Handle& handle) {
  if (table_.Full()) return record_.Fail(dos_error::kNoHandle);

  const bool writing = (request.flags & O_ACCMODE) != O_RDONLY;
  // Never blocks on a pipe that took a file's place meanwhile; a writing
  // open never follows a link.
  const int flags = request.flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (writing ? O_NOFOLLOW : 0);
  int fd;
  do {
    fd = open(request.host_path.c_str(), flags, request.mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP && writing) {
      return record_.Refuse(dos_error::kAccessDenied, request.host_path, kLinkReason);
    }
    if (request.created && (errno == ENOSPC || errno == EDQUOT)) {
      // No room for a directory entry.
      record_.SetCause(HostCause{request.host_path, ErrnoText(errno), {}});
      return record_.Fail(platform::DosFailure(dos_error::kAccessDenied, dos_error::kCannotMake));
    }
    return FailHost(errno, writing ? Transfer::kWrite : Transfer::kRead, true);
  }

  struct stat info {};
  const bool examined = fstat(fd, &info) == 0;
  const bool regular = examined && S_ISREG(info.st_mode);
  if (!regular && !(examined && S_ISCHR(info.st_mode))) {
    close(fd);
    return record_.Refuse(dos_error::kAccessDenied, request.host_path, failure_text::kNotRegular);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (regular && !LockForSharing(fd, writing)) {
    // Another program holds the file: refused as a sharing violation, and
    // a file being created is not emptied under its writer.
    close(fd);
    record_.SetCause(HostCause{request.host_path, "locked by another program", failure_text::kLockedRemedy});
    return record_.Fail(platform::DosFailure(dos_error::kAccessDenied, dos_error::kSharingViolation));
  }
  if (regular && request.truncate_after_lock && ftruncate(fd, 0) != 0) {
    const int error = errno;
    close(fd);
    return FailHost(error, Transfer::kWrite, true);
  }
  if (request.created && regular) created_files_.insert({info.st_dev, info.st_ino});
  return AddOpenFile(MakeOpenFile(fd, request, info, writing), handle);
}

int PosixFiles::OpenDevice(const std::string& device, OpenAccess access, Handle& handle) {
  const std::string host_file = DeviceFile(device);
  if (host_file.empty()) {
    record_.SetCause(HostCause{attempt_, "this machine has no such device", {}});
    return NotReady(false);
  }
  OpenRequest request;
  request.host_path = host_file;
  request.flags = AccessFlags(access);
  request.drive = drives_.CurrentDrive();
  return OpenHost(request, handle);
}

int PosixFiles::Open(const std::string& path, OpenAccess access, Handle& handle) {
  FlushAllGathered();
  ResolvedPath where;
  if (const int error = ResolvePath(path, where)) return error;
  if (!where.device.empty()) return OpenDevice(where.device, access, handle);
  if (!where.found()) return NotFound(where);

  const std::string& host = where.host_file;
  const bool writing = access != OpenAccess::kReadOnly;
  if (const int error = RefuseIf(platform::OpenRefusal(where.entry, writing), host)) return error;
  OpenRequest request;
  request.host_path = host;
  request.flags = AccessFlags(access);
  request.drive = where.drive;
  request.directory = where.directory;
  return OpenHost(request, handle);
}

int PosixFiles::Create(const std::string& path, std::uint8_t attributes, Handle& handle) {
  FlushAllGathered();
  ResolvedPath where;
  if (const int error = ResolvePath(path, where)) return error;
  if (!where.device.empty()) return OpenDevice(where.device, OpenAccess::kReadWrite, handle);
  if (!where.name_valid) return record_.Refuse(dos_error::kPathNotFound, attempt_, failure_text::kNotDosName);
  if (where.invisible_entry) {
    return record_.Refuse(dos_error::kAccessDenied, where.host_file,
                          "the name is held by a host entry that is not a regular file");
  }

  std::string host;
  if (where.found()) {
    host = where.host_file;
    if (const int error = RefuseIf(platform::OverwriteRefusal(where.entry), host)) return error;
  } else {
    host = resolver_.Join(where.directory, spellings_.ForNewFile(where.directory, where.dos_name));
  }
  OpenRequest request;
  request.host_path = host;
  request.flags = O_RDWR | O_CREAT;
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

int PosixFiles::ReadStandard(Handle handle, unsigned char* buffer, std::size_t count, std::size_t& done) {
  const ssize_t n = ReadRetrying(handle, buffer, count);
  if (n < 0) return FailHost(errno, Transfer::kRead, false);
  done = static_cast<std::size_t>(n);
  return record_.Succeed();
}

// Without read-ahead (a device, a file open for writing too): a disk file
// delivers all that was asked for unless it ends first, a device what it has.
int PosixFiles::ReadDirect(OpenFile& file, unsigned char* buffer, std::size_t count, std::size_t& done) {
  while (done < count) {
    const ssize_t n = ReadRetrying(file.fd, buffer + done, count - done);
    if (n < 0) {
      if (done > 0) break;
      if (errno == EBADF) return record_.Fail(dos_error::kAccessDenied);  // a write-only handle
      return FailHost(errno, Transfer::kRead, !file.device);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    if (file.device) break;
  }
  return record_.Succeed();
}

int PosixFiles::Read(Handle handle, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  if (platform::IsStandardHandle(handle)) return ReadStandard(handle, bytes, count, done);
  OpenFile* file = table_.Find(handle);
  if (file == nullptr) return record_.Fail(dos_error::kInvalidHandle);
  attempt_ = file->host_path;  // a read error names the file read
  FlushGatheredOf(file->identity);
  if (!file->read_ahead) return ReadDirect(*file, bytes, count, done);
  if (const int failure = file->read_ahead->Read(file->fd, bytes, count, done)) {
    return FailHost(failure, Transfer::kRead, true);
  }
  return record_.Succeed();
}

int PosixFiles::WriteOutGathered(OpenFile& file) { return file.gathered ? file.gathered->WriteOut(file.fd) : 0; }

int PosixFiles::Close(Handle handle) {
  OpenFile* file = table_.Find(handle);
  if (file == nullptr) return record_.Fail(dos_error::kInvalidHandle);
  const int fd = file->fd;
  const bool on_disk = !file->device;
  attempt_ = file->host_path;
  // A hidden file not yet in place goes, before its descriptor closes.
  RemoveHidden(*file);
  const int unwritten = WriteOutGathered(*file);
  // Once closed, the file's number may name another file.
  committed_files_.erase(file->identity);
  table_.Remove(handle);
  // The handle is gone whatever close reports; a late write failure of the
  // host (a network disk, a full quota) is still reported.
  const int closed = calls_.close(fd) != 0 && errno != EINTR ? errno : 0;
  if (unwritten != 0) return FailHost(unwritten, Transfer::kWrite, on_disk);
  if (closed != 0) return FailHost(closed, Transfer::kWrite, on_disk);
  return record_.Succeed();
}

int PosixFiles::Commit(Handle handle) {
  if (platform::IsStandardHandle(handle)) return record_.Succeed();
  OpenFile* file = table_.Find(handle);
  if (file == nullptr) return record_.Fail(dos_error::kInvalidHandle);
  if (file->device) return record_.Succeed();
  // Every write and cut forgets the file's commit, so this one would bring
  // nothing (a new log is committed at its close and before its rename).
  const bool data_committed = committed_files_.count(file->identity) != 0;
  if (data_committed && !file->rename_uncommitted) return record_.Succeed();
  attempt_ = file->host_path;
  if (!data_committed) {
    if (const int unwritten = WriteOutGathered(*file)) return FailHost(unwritten, Transfer::kWrite, true);
    // Other handles of the same file have their gathered bytes committed too.
    FlushGatheredOf(file->identity);
    if (calls_.sync(file->fd) != 0 && errno != EINVAL) return FailHost(errno, Transfer::kWrite, true);
  }
  // A new file's directory entry must reach the disk too, whichever of its
  // handles commits it, and so must a rename into place.
  if (created_files_.count(file->identity) != 0 || file->rename_uncommitted) {
    const int synced = SyncDirectory(file->directory);
    if (synced != dos_error::kNone) return synced;
  }
  file->rename_uncommitted = false;
  committed_files_.insert(file->identity);
  return record_.Succeed();
}

// ---- devices

int PosixFiles::GetDeviceInfo(Handle handle, std::uint16_t& info) {
  info = 0;
  if (platform::IsStandardHandle(handle)) {
    struct stat status {};
    if (fstat(handle, &status) != 0) return record_.Fail(dos_error::kInvalidHandle);
    info = S_ISCHR(status.st_mode)
               ? platform::CharacterDeviceInfo(CharacterDeviceBits(handle), table_.StandardRaw(handle))
               : platform::DiskFileInfo(drives_.CurrentDrive());
    return record_.Succeed();
  }
  OpenFile* file = table_.Find(handle);
  if (file == nullptr) return record_.Fail(dos_error::kInvalidHandle);
  info = file->device ? platform::CharacterDeviceInfo(file->device->bits, file->device->raw_mode)
                      : platform::DiskFileInfo(file->drive);
  return record_.Succeed();
}

int PosixFiles::SetDeviceInfo(Handle handle, std::uint16_t info) {
  const bool raw = (info & platform::device_info::kRawMode) != 0;
  if (platform::IsStandardHandle(handle)) {
    struct stat status {};
    if (fstat(handle, &status) != 0) return record_.Fail(dos_error::kInvalidHandle);
    if (!S_ISCHR(status.st_mode)) return record_.Fail(dos_error::kInvalidFunction);
    table_.SetStandardRaw(handle, raw);
    return record_.Succeed();
  }
  OpenFile* file = table_.Find(handle);
  if (file == nullptr) return record_.Fail(dos_error::kInvalidHandle);
  if (!file->device) return record_.Fail(dos_error::kInvalidFunction);
  file->device->raw_mode = raw;
  return record_.Succeed();
}

}  // namespace lopshear::posix
