#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/dos_names.h"
#include "platform/hidden_file_guard.h"
#include "platform/permissions_copy.h"

namespace lopshear::platform {

namespace {

constexpr std::size_t kReadAheadBytes = 64 * 1024;
constexpr int kStandardHostHandles = 3;  // stdin, stdout, stderr

// The host file of a DOS device name ("NUL", "CON.TXT" ...): "/dev/null",
// "/dev/tty", or "" for a device this machine does not have. Nothing for
// other names.
std::optional<std::string> DeviceFile(const HostPath& where) {
  if (!where.name_valid) return std::nullopt;
  const std::string base = where.dos_name.substr(0, where.dos_name.find('.'));
  if (base == "NUL") return std::string("/dev/null");
  if (base == "CON") return std::string("/dev/tty");
  static const char* const kAbsent[] = {"PRN", "AUX", "COM1", "COM2", "COM3",
                                        "COM4", "LPT1", "LPT2", "LPT3"};
  for (const char* name : kAbsent) {
    if (base == name) return std::string();
  }
  return std::nullopt;
}

int AccessFlags(OpenAccess access) {
  switch (access) {
    case OpenAccess::kReadOnly: return O_RDONLY;
    case OpenAccess::kWriteOnly: return O_WRONLY;
    case OpenAccess::kReadWrite: return O_RDWR;
  }
  return O_RDONLY;
}

bool OwnerMayWrite(const struct stat& info) { return (info.st_mode & S_IWUSR) != 0; }

ssize_t ReadRetrying(int fd, void* buffer, std::size_t count) {
  ssize_t n;
  do {
    n = read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool IsStandardHandle(Handle handle) { return handle < kStandardHostHandles; }

std::string ErrnoText(int host_errno) { return std::strerror(host_errno); }

std::string Listing(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

constexpr const char* kLinkReason =
    "a symbolic link: links are followed for reading only, never written, deleted or replaced";

}  // namespace

HostFiles::HostFiles(const DriveMap& drives)
    : drives_(drives),
      names_(drives),
      write_call_([](int fd, const void* buffer, std::size_t count) { return write(fd, buffer, count); }),
      sync_call_([](int fd) { return fsync(fd); }),
      close_call_([](int fd) { return close(fd); }),
      space_call_([](int fd) -> std::optional<std::uint64_t> {
        struct statvfs info {};
        if (fstatvfs(fd, &info) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
      }) {
  // A file-size limit is a full disk: the write falls short instead of the
  // process being killed.
  std::signal(SIGXFSZ, SIG_IGN);
}

HostFiles::~HostFiles() {
  for (auto& file : table_) {
    if (file) RemoveHidden(*file);
  }
  FlushAllGathered();
  for (auto& file : table_) {
    if (file) close(file->fd);
  }
  for (const auto& [identity, fd] : claimed_folders_) close(fd);
}

void HostFiles::SetCriticalErrorHandler(CriticalErrorHandler handler) { handler_ = std::move(handler); }

// ---- outcomes

int HostFiles::Succeed() { return dos_error::kNone; }

int HostFiles::Fail(int error) {
  extended_error_ = error;
  return error;
}

int HostFiles::Fail(const HostFailure& failure) {
  extended_error_ = failure.extended_error;
  if (!failure.critical) return failure.error;
  // The handler does not return: it throws out of this call. Every caller
  // reaches this point holding no host resources of its own.
  if (handler_) handler_(failure.report);
  return dos_error::kFailOnCritical;
}

int HostFiles::Refuse(int error, const std::string& host_path, std::string reason,
                      std::string remedy) {
  cause_ = HostCause{host_path, std::move(reason), std::move(remedy)};
  return Fail(error);
}

int HostFiles::FailHost(int host_errno, Transfer transfer, bool on_disk) {
  cause_ = HostCause{attempt_, ErrnoText(host_errno), {}};
  if (host_errno == ENOSPC || host_errno == EDQUOT || host_errno == EFBIG) {
    cause_.remedy = "make room on the disk (or raise the quota or file-size limit)";
  }
  return Fail(MapHostError(host_errno, transfer, on_disk));
}

int HostFiles::NotReady(bool on_disk) {
  HostFailure failure;
  failure.critical = true;
  failure.error = dos_error::kFailOnCritical;
  failure.extended_error = ExtendedErrorOfCritical(critical_error::kNotReady);
  failure.report = CriticalError{critical_error::kNotReady, on_disk, on_disk};
  return Fail(failure);
}

int HostFiles::Look(const std::string& path, HostPath& where) {
  cause_ = HostCause{};
  where = names_.Resolve(path);
  attempt_ = where.directory.empty() ? path : where.HostFile();
  if (where.drive_not_ready) {
    cause_ = HostCause{drives_.Root(where.drive), "the drive's folder is missing", {}};
    return NotReady(true);
  }
  if (where.host_errno != 0) return FailHost(where.host_errno, Transfer::kRead, true);
  if (!where.ambiguous.empty()) {
    return Refuse(where.error, where.directory.empty() ? path : where.directory,
                  "two host files match one DOS name: " + Listing(where.ambiguous),
                  "rename or remove one of them");
  }
  if (where.error != 0) {
    const bool drive_given = path.size() >= 2 && path[1] == ':';
    if (drive_given && !drives_.Exists(DriveMap::DriveNumber(path[0]))) {
      return Refuse(where.error, path, std::string("drive ") + path[0] + ": is not mapped",
                    "see LOPSHEAR_DRIVES");
    }
    return Refuse(where.error, path, "no such folder for DOS (a missing folder, or one whose "
                  "name is not an 8.3 name)");
  }
  return dos_error::kNone;
}

int HostFiles::NotFound(const HostPath& where) {
  if (where.invisible_entry) {
    return Refuse(dos_error::kFileNotFound, where.HostFile(),
                  "not a regular file: pipes, devices, sockets and dangling links are invisible to DOS");
  }
  return Refuse(dos_error::kFileNotFound, where.HostFile(), ErrnoText(ENOENT));
}

// ---- the handle table

HostFiles::OpenFile* HostFiles::Find(Handle handle) {
  if (handle < kFirstHandle || handle >= kFirstHandle + kMaxOpenFiles) return nullptr;
  auto& slot = table_[handle - kFirstHandle];
  return slot ? &*slot : nullptr;
}

std::size_t HostFiles::OpenHandles() const {
  return static_cast<std::size_t>(
      std::count_if(table_.begin(), table_.end(), [](const auto& slot) { return slot.has_value(); }));
}

bool HostFiles::TableFull() const {
  return std::none_of(table_.begin(), table_.end(), [](const auto& slot) { return !slot; });
}

int HostFiles::Enter(OpenFile file, Handle& handle) {
  for (std::size_t i = 0; i < table_.size(); ++i) {
    if (!table_[i]) {
      table_[i] = std::move(file);
      table_[i]->slot = i;
      handle = static_cast<Handle>(kFirstHandle + i);
      return Succeed();
    }
  }
  close(file.fd);
  return Fail(dos_error::kNoHandle);
}

std::uint16_t HostFiles::CharacterDeviceBits(int fd) const {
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

namespace {

// DOS's compatibility sharing mode on the host: a file open for writing is
// write-locked and one open for reading read-locked, so that a board
// program that locks its log is refused while the log is rewritten, and the
// program is refused while the board writes. The locks belong to the
// process, as compatibility mode lets one program open a file many times.
bool LockForSharing(int fd, bool writing) {
  struct flock lock {};
  lock.l_type = writing ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (fcntl(fd, F_SETLK, &lock) == 0) return true;
  // File systems without locks share as they can.
  return errno != EAGAIN && errno != EACCES;
}

}  // namespace

int HostFiles::OpenHost(const OpenRequest& request, Handle& handle) {
  if (TableFull()) return Fail(dos_error::kNoHandle);

  const bool writing = (request.flags & O_ACCMODE) != O_RDONLY;
  // Never blocks on a pipe that took a file's place meanwhile; a writing
  // open never follows a link.
  const int flags = request.flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (writing ? O_NOFOLLOW : 0);
  int fd;
  do {
    fd = open(request.host_path.c_str(), flags, request.mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP && writing) return Refuse(dos_error::kAccessDenied, request.host_path, kLinkReason);
    if (request.created && (errno == ENOSPC || errno == EDQUOT)) {
      // No room for a directory entry.
      cause_ = HostCause{request.host_path, ErrnoText(errno), {}};
      return Fail(HostFailure{false, dos_error::kAccessDenied, dos_error::kCannotMake, {}});
    }
    return FailHost(errno, writing ? Transfer::kWrite : Transfer::kRead, true);
  }

  struct stat info {};
  const bool examined = fstat(fd, &info) == 0;
  const bool regular = examined && S_ISREG(info.st_mode);
  const bool character_device = examined && S_ISCHR(info.st_mode);
  if (!regular && !character_device) {
    close(fd);
    return Refuse(dos_error::kAccessDenied, request.host_path, "not a regular file");
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (regular && !LockForSharing(fd, writing)) {
    // Another program holds the file: refused as a sharing violation, and
    // a file being created is not emptied under its writer.
    close(fd);
    cause_ = HostCause{request.host_path, "locked by another program",
                       "the board or another program holds it; try again when it is done"};
    return Fail(HostFailure{false, dos_error::kAccessDenied, dos_error::kSharingViolation, {}});
  }
  if (regular && (request.flags & O_TRUNC) == 0 && request.truncate_after_lock && ftruncate(fd, 0) != 0) {
    const int error = errno;
    close(fd);
    return FailHost(error, Transfer::kWrite, true);
  }

  OpenFile file;
  file.fd = fd;
  file.drive = request.drive;
  file.directory = request.directory;
  file.host_path = request.host_path;
  file.identity = {info.st_dev, info.st_ino};
  file.created = request.created;
  if (request.created && regular) created_files_.insert(file.identity);
  if (character_device) {
    file.character_device = true;
    file.device_bits = CharacterDeviceBits(fd);
  } else if (!writing) {
    file.read_ahead = true;
    file.ahead.resize(kReadAheadBytes);
  } else {
    file.may_gather = true;
  }
  return Enter(std::move(file), handle);
}

int HostFiles::OpenDevice(const std::string& device, OpenAccess access, Handle& handle) {
  if (device.empty()) {
    cause_ = HostCause{attempt_, "this machine has no such device", {}};
    return NotReady(false);
  }
  OpenRequest request;
  request.host_path = device;
  request.flags = AccessFlags(access);
  request.drive = drives_.CurrentDrive();
  return OpenHost(request, handle);
}

// ---- opening, creating, deleting

int HostFiles::Open(const std::string& path, OpenAccess access, Handle& handle) {
  FlushAllGathered();
  HostPath where;
  if (const int error = Look(path, where)) return error;
  if (const auto device = DeviceFile(where)) return OpenDevice(*device, access, handle);
  if (!where.found()) return NotFound(where);

  const std::string host = where.HostFile();
  if (where.kind != EntryKind::kRegular) return Refuse(dos_error::kAccessDenied, host, "a folder");
  if (access != OpenAccess::kReadOnly) {
    if (where.symbolic_link) return Refuse(dos_error::kAccessDenied, host, kLinkReason);
    // A file without the owner's write permission is read-only to DOS, also
    // for a user whom the host would let write it.
    struct stat info {};
    if (stat(host.c_str(), &info) != 0) return FailHost(errno, Transfer::kRead, true);
    if (!OwnerMayWrite(info)) {
      return Refuse(dos_error::kAccessDenied, host, "read-only: its owner has no write permission");
    }
  }
  OpenRequest request;
  request.host_path = host;
  request.flags = AccessFlags(access);
  request.drive = where.drive;
  request.directory = where.directory;
  return OpenHost(request, handle);
}

int HostFiles::Create(const std::string& path, std::uint8_t attributes, Handle& handle) {
  FlushAllGathered();
  HostPath where;
  if (const int error = Look(path, where)) return error;
  if (const auto device = DeviceFile(where)) {
    return OpenDevice(*device, OpenAccess::kReadWrite, handle);
  }
  if (!where.name_valid) return Refuse(dos_error::kPathNotFound, attempt_, "not a DOS file name");
  if (where.invisible_entry) {
    return Refuse(dos_error::kAccessDenied, where.HostFile(),
                  "the name is held by a host entry that is not a regular file");
  }

  std::string host;
  if (where.found()) {
    host = where.HostFile();
    if (where.symbolic_link) return Refuse(dos_error::kAccessDenied, host, kLinkReason);
    if (where.kind == EntryKind::kDirectory) return Refuse(dos_error::kAccessDenied, host, "a folder");
    struct stat info {};
    if (stat(host.c_str(), &info) == 0 && !OwnerMayWrite(info)) {
      return Refuse(dos_error::kAccessDenied, host, "read-only: its owner has no write permission");
    }
  } else {
    host = where.HostFile(names_.SpellingForNewFile(where));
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

int HostFiles::MayRemove(const HostPath& where) {
  if (!where.found()) return NotFound(where);
  const std::string host = where.HostFile();
  if (where.symbolic_link) return Refuse(dos_error::kAccessDenied, host, kLinkReason);
  // Only plain files are DOS's to delete: never a directory.
  if (where.kind != EntryKind::kRegular) return Refuse(dos_error::kAccessDenied, host, "a folder");
  struct stat info {};
  if (lstat(host.c_str(), &info) != 0) return FailHost(errno, Transfer::kWrite, true);
  if (!S_ISREG(info.st_mode)) return Refuse(dos_error::kAccessDenied, host, "not a regular file");
  if (!OwnerMayWrite(info)) {
    return Refuse(dos_error::kAccessDenied, host, "read-only: its owner has no write permission");
  }
  return dos_error::kNone;
}

int HostFiles::Delete(const std::string& path) {
  FlushAllGathered();
  HostPath where;
  if (const int error = Look(path, where)) return error;
  if (DeviceFile(where)) return Refuse(dos_error::kAccessDenied, path, "a DOS device");
  if (const int error = MayRemove(where)) return error;
  if (unlink(where.HostFile().c_str()) != 0) return FailHost(errno, Transfer::kWrite, true);
  names_.RememberDeleted(where.directory, where.host_name);
  return Succeed();
}

int HostFiles::CreateBeside(const std::string& path, Handle& handle) {
  FlushAllGathered();
  HostPath where;
  if (const int error = Look(path, where)) return error;
  if (DeviceFile(where)) return Refuse(dos_error::kAccessDenied, path, "a DOS device");
  if (const int error = MayRemove(where)) return error;
  if (TableFull()) return Fail(dos_error::kNoHandle);
  struct stat old_file {};
  if (lstat(where.HostFile().c_str(), &old_file) != 0) return FailHost(errno, Transfer::kWrite, true);
  return MakeHiddenFile(where, old_file, handle);
}

// The new file is made beside the old one under a name DOS cannot see (not
// an 8.3 name), with the old file's permissions and owner so that the board
// can still write it, and locked at once, so that no other program takes it
// before the run has it and a later run's claim of the folder leaves it.
int HostFiles::MakeHiddenFile(const HostPath& where, const struct stat& old_file, Handle& handle) {
  std::string hidden = HostPath::Join(where.directory, std::string(kHiddenFilePrefix) + "XXXXXX");
  attempt_ = where.directory;
  const int fd = mkostemp(hidden.data(), O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOSPC || errno == EDQUOT) {
      cause_ = HostCause{where.directory, ErrnoText(errno), "make room on the disk"};
      return Fail(dos_error::kDiskFull);
    }
    return FailHost(errno, Transfer::kWrite, true);
  }
  GuardHiddenFile(hidden);
  CopyPermissions(where.HostFile(), old_file, fd);
  LockForSharing(fd, true);
  struct stat info {};
  fstat(fd, &info);
  OpenFile file;
  file.fd = fd;
  file.drive = where.drive;
  file.directory = where.directory;
  file.host_path = hidden;
  file.identity = {info.st_dev, info.st_ino};
  file.created = true;
  file.hidden = true;
  file.may_gather = true;
  created_files_.insert(file.identity);
  return Enter(std::move(file), handle);
}

void HostFiles::RemoveHidden(OpenFile& file) {
  if (!file.hidden) return;
  file.gathered_length = 0;
  gathering_ &= ~(std::uint32_t{1} << file.slot);
  file.pending_errno = 0;
  unlink(file.host_path.c_str());
  ReleaseHiddenFile(file.host_path);
  file.hidden = false;
}

// Between the check that the name still holds the old file and the rename,
// another program could still put a file at the name, and the rename would
// take its place. POSIX has no rename on condition (Linux's RENAME_EXCHANGE
// would only move the intruder aside, not keep it at the name), so the
// window stays, as small as two system calls.
int HostFiles::ReplaceWith(Handle handle, const std::string& path, Handle old_file) {
  OpenFile* file = Find(handle);
  OpenFile* old = Find(old_file);
  if (file == nullptr || !file->hidden || old == nullptr || old->character_device) {
    return Fail(dos_error::kInvalidHandle);
  }
  attempt_ = file->host_path;
  const int unwritten = file->pending_errno != 0 ? TakePendingFailure(*file) : FlushGathered(*file);
  if (unwritten != 0) return FailHost(unwritten, Transfer::kWrite, true);
  FlushAllGathered(file);
  HostPath where;
  if (const int error = Look(path, where)) return error;
  const std::string host = where.HostFile();
  struct stat at_name {};
  struct stat held {};
  const bool unchanged = where.found() && lstat(host.c_str(), &at_name) == 0 &&
                         fstat(old->fd, &held) == 0 && at_name.st_dev == held.st_dev &&
                         at_name.st_ino == held.st_ino;
  if (!unchanged) {
    return Refuse(dos_error::kFileExists, where.found() ? host : old->host_path,
                  "another program has put another file at the log's name, or removed it",
                  "run the program again");
  }
  if (rename(file->host_path.c_str(), host.c_str()) != 0) {
    const int error = errno;
    if (error == ENOSPC || error == EDQUOT) {
      cause_ = HostCause{host, ErrnoText(error), "make room on the disk"};
      return Fail(dos_error::kDiskFull);
    }
    attempt_ = host;
    return FailHost(error, Transfer::kWrite, true);
  }
  ReleaseHiddenFile(file->host_path);
  file->hidden = false;
  file->host_path = host;
  // At the log's name the file is shared with programs that append to it
  // without a lock: what the run writes now follows what they wrote.
  fcntl(file->fd, F_SETFL, fcntl(file->fd, F_GETFL) | O_APPEND);
  file->directory = where.directory;
  return SyncDirectory(where.directory);
}

int HostFiles::SyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Succeed();  // nothing that could be synced
  const int failure = sync_call_(fd) != 0 ? errno : 0;
  close(fd);
  if (failure != 0 && failure != EINVAL) {
    attempt_ = directory;
    return FailHost(failure, Transfer::kWrite, true);
  }
  return Succeed();
}

int HostFiles::SameFile(const std::string& first, const std::string& second, bool& same) {
  FlushAllGathered();
  same = false;
  struct stat info[2] {};
  const std::string* paths[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    HostPath where;
    if (const int error = Look(*paths[i], where)) return error;
    if (DeviceFile(where) || !where.found()) return Succeed();
    if (stat(where.HostFile().c_str(), &info[i]) != 0) return Succeed();
  }
  same = info[0].st_dev == info[1].st_dev && info[0].st_ino == info[1].st_ino;
  return Succeed();
}

// ---- transfers

int HostFiles::ReadAhead(OpenFile& file, unsigned char* buffer, std::size_t count,
                         std::size_t& done) {
  while (done < count) {
    if (file.ahead_position == file.ahead_length) {
      if (count - done >= file.ahead.size()) {
        const ssize_t n = ReadRetrying(file.fd, buffer + done, count - done);
        if (n < 0) return done > 0 ? Succeed() : FailHost(errno, Transfer::kRead, true);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
        continue;
      }
      const ssize_t n = ReadRetrying(file.fd, file.ahead.data(), file.ahead.size());
      if (n < 0) return done > 0 ? Succeed() : FailHost(errno, Transfer::kRead, true);
      if (n == 0) break;
      file.ahead_position = 0;
      file.ahead_length = static_cast<std::size_t>(n);
    }
    const std::size_t take = std::min(file.ahead_length - file.ahead_position, count - done);
    std::memcpy(buffer + done, file.ahead.data() + file.ahead_position, take);
    file.ahead_position += take;
    done += take;
  }
  return Succeed();
}

int HostFiles::Read(Handle handle, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  if (IsStandardHandle(handle)) {
    const ssize_t n = ReadRetrying(handle, bytes, count);
    if (n < 0) return FailHost(errno, Transfer::kRead, false);
    done = static_cast<std::size_t>(n);
    return Succeed();
  }
  OpenFile* file = Find(handle);
  if (file == nullptr) return Fail(dos_error::kInvalidHandle);
  attempt_ = file->host_path;  // a read error names the file read
  FlushGatheredOf(file->identity);
  if (file->read_ahead) return ReadAhead(*file, bytes, count, done);

  // A disk file delivers all that was asked for unless it ends first; a
  // device delivers what it has.
  while (done < count) {
    const ssize_t n = ReadRetrying(file->fd, bytes + done, count - done);
    if (n < 0) {
      if (done > 0) break;
      if (errno == EBADF) return Fail(dos_error::kAccessDenied);  // a write-only handle
      return FailHost(errno, Transfer::kRead, !file->character_device);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    if (file->character_device) break;
  }
  return Succeed();
}

int HostFiles::Close(Handle handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return Fail(dos_error::kInvalidHandle);
  const int fd = file->fd;
  const bool on_disk = !file->character_device;
  attempt_ = file->host_path;
  // A hidden file not yet in place goes, before its descriptor closes.
  RemoveHidden(*file);
  const int unwritten = file->pending_errno != 0 ? TakePendingFailure(*file) : FlushGathered(*file);
  table_[handle - kFirstHandle].reset();
  // The handle is gone whatever close reports; a late write failure of the
  // host (a network disk, a full quota) is still reported.
  const int closed = close_call_(fd) != 0 && errno != EINTR ? errno : 0;
  if (unwritten != 0) return FailHost(unwritten, Transfer::kWrite, on_disk);
  if (closed != 0) return FailHost(closed, Transfer::kWrite, on_disk);
  return Succeed();
}

int HostFiles::Commit(Handle handle) {
  if (IsStandardHandle(handle)) return Succeed();
  OpenFile* file = Find(handle);
  if (file == nullptr) return Fail(dos_error::kInvalidHandle);
  if (file->character_device) return Succeed();
  attempt_ = file->host_path;
  const int unwritten = file->pending_errno != 0 ? TakePendingFailure(*file) : FlushGathered(*file);
  if (unwritten != 0) return FailHost(unwritten, Transfer::kWrite, true);
  // Other handles of the same file have their gathered bytes committed too.
  FlushGatheredOf(file->identity);
  if (sync_call_(file->fd) != 0 && errno != EINVAL) return FailHost(errno, Transfer::kWrite, true);
  // A new file's directory entry must reach the disk too, whichever of its
  // handles commits it.
  const bool created = file->created || created_files_.count(file->identity) != 0;
  if (created && !file->directory.empty()) return SyncDirectory(file->directory);
  return Succeed();
}

// ---- directory search

int HostFiles::FindFirst(const std::string& pattern, std::uint8_t search_attributes,
                         FindResult& area) {
  FlushAllGathered();
  area = FindResult{};
  HostPath where;
  if (const int error = Look(pattern, where)) return error;
  if (where.dos_name.empty() || !CanonicalComponent(where.dos_name)) {
    return Fail(dos_error::kFileNotFound);
  }
  std::vector<std::string> entries;
  if (const int failure = HostPathResolver::DosNamedEntries(where.directory, entries)) {
    return FailHost(failure, Transfer::kRead, true);
  }
  // Kept in reverse order: FindNext takes the next one from the back. A
  // name that several host entries share is found once.
  std::set<std::string> seen;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (!MatchesDosPattern(where.dos_name, DosUpper(*it))) continue;
    if (!seen.insert(DosUpper(*it)).second) continue;
    area.pending_names.push_back(*it);
  }
  area.directory = where.directory;
  area.search_attributes = search_attributes;
  const int error = FillFindResult(area);
  return error == dos_error::kNoMoreFiles ? Fail(dos_error::kFileNotFound) : error;
}

int HostFiles::FindNext(FindResult& area) {
  FlushAllGathered();
  if (area.directory.empty()) return Fail(dos_error::kNoMoreFiles);
  return FillFindResult(area);
}

int HostFiles::FillFindResult(FindResult& area) {
  constexpr std::uint8_t kSpecial = attribute::kHidden | attribute::kSystem | attribute::kDirectory;
  while (!area.pending_names.empty()) {
    const std::string name = area.pending_names.back();
    area.pending_names.pop_back();
    struct stat info {};
    // Gone meanwhile, or a pipe, device or socket: not there for DOS.
    if (stat(HostPath::Join(area.directory, name).c_str(), &info) != 0) continue;
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) continue;
    std::uint8_t attributes = attribute::kDirectory;
    if (S_ISREG(info.st_mode)) {
      attributes = attribute::kArchive;
      if (!OwnerMayWrite(info)) attributes |= attribute::kReadOnly;
    }
    if ((attributes & kSpecial & ~area.search_attributes) != 0) continue;
    area.name = DosUpper(name);
    area.attributes = attributes;
    area.size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    return Succeed();
  }
  return Fail(dos_error::kNoMoreFiles);
}

// ---- drives and devices

int HostFiles::CurrentDrive() { return drives_.CurrentDrive(); }

int HostFiles::CurrentDirectory(int drive, std::string& directory) {
  const int number = drive == 0 ? drives_.CurrentDrive() : drive - 1;
  if (!drives_.Exists(number)) {
    return Refuse(dos_error::kInvalidDrive, std::string(1, static_cast<char>('A' + number)) + ":",
                  "the drive is not mapped", "see LOPSHEAR_DRIVES");
  }
  if (!drives_.CurrentDirectoryKnown(number)) {
    return Refuse(dos_error::kPathNotFound, drives_.Root(number),
                  "the folder the program was started in has a name that is not an 8.3 name",
                  "give the log's full path with its drive, as in 'C:\\PCB\\MAIN\\CALLER'");
  }
  directory = drives_.CurrentDirectory(number);
  return Succeed();
}

int HostFiles::GetDeviceInfo(Handle handle, std::uint16_t& info) {
  info = 0;
  if (IsStandardHandle(handle)) {
    struct stat status {};
    if (fstat(handle, &status) != 0) return Fail(dos_error::kInvalidHandle);
    if (S_ISCHR(status.st_mode)) {
      info = device_info::kCharacterDevice | CharacterDeviceBits(handle);
      if (standard_raw_[handle]) info |= device_info::kRawMode;
    } else {
      info = static_cast<std::uint16_t>(drives_.CurrentDrive()) & device_info::kDriveMask;
    }
    return Succeed();
  }
  OpenFile* file = Find(handle);
  if (file == nullptr) return Fail(dos_error::kInvalidHandle);
  if (file->character_device) {
    info = device_info::kCharacterDevice | file->device_bits;
    if (file->raw_mode) info |= device_info::kRawMode;
  } else {
    info = static_cast<std::uint16_t>(file->drive) & device_info::kDriveMask;
  }
  return Succeed();
}

int HostFiles::SetDeviceInfo(Handle handle, std::uint16_t info) {
  const bool raw = (info & device_info::kRawMode) != 0;
  if (IsStandardHandle(handle)) {
    struct stat status {};
    if (fstat(handle, &status) != 0) return Fail(dos_error::kInvalidHandle);
    if (!S_ISCHR(status.st_mode)) return Fail(dos_error::kInvalidFunction);
    standard_raw_[handle] = raw;
    return Succeed();
  }
  OpenFile* file = Find(handle);
  if (file == nullptr) return Fail(dos_error::kInvalidHandle);
  if (!file->character_device) return Fail(dos_error::kInvalidFunction);
  file->raw_mode = raw;
  return Succeed();
}

}  // namespace lopshear::platform
