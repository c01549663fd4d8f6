#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos_names.h"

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

}  // namespace

HostFiles::HostFiles(const DriveMap& drives)
    : drives_(drives), names_(drives), write_call_([](int fd, const void* buffer, std::size_t count) {
        return write(fd, buffer, count);
      }) {}

HostFiles::~HostFiles() {
  for (auto& file : table_) {
    if (file) close(file->fd);
  }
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

int HostFiles::FailHost(int host_errno, Transfer transfer, bool on_disk) {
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
  where = names_.Resolve(path);
  if (where.drive_not_ready) return NotReady(true);
  if (where.host_errno != 0) return FailHost(where.host_errno, Transfer::kRead, true);
  if (where.error != 0) return Fail(where.error);
  return dos_error::kNone;
}

// ---- the handle table

HostFiles::OpenFile* HostFiles::Find(Handle handle) {
  if (handle < kFirstHandle || handle >= kFirstHandle + kMaxOpenFiles) return nullptr;
  auto& slot = table_[handle - kFirstHandle];
  return slot ? &*slot : nullptr;
}

int HostFiles::Enter(OpenFile file, Handle& handle) {
  for (std::size_t i = 0; i < table_.size(); ++i) {
    if (!table_[i]) {
      table_[i] = std::move(file);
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

int HostFiles::OpenHost(const std::string& host_path, int flags, mode_t mode, int drive,
                        const std::string& directory, bool created, Handle& handle,
                        bool truncate_after_lock) {
  const bool table_full =
      std::none_of(table_.begin(), table_.end(), [](const auto& slot) { return !slot; });
  if (table_full) return Fail(dos_error::kNoHandle);

  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  int fd;
  do {
    fd = open(host_path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (created && (errno == ENOSPC || errno == EDQUOT)) {
      // No room for a directory entry.
      return Fail(HostFailure{false, dos_error::kAccessDenied, dos_error::kCannotMake, {}});
    }
    return FailHost(errno, writing ? Transfer::kWrite : Transfer::kRead, true);
  }

  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular && !LockForSharing(fd, writing)) {
    // Another program holds the file: refused as a sharing violation, and
    // a file being created is not emptied under its writer.
    close(fd);
    return Fail(HostFailure{false, dos_error::kAccessDenied, dos_error::kSharingViolation, {}});
  }
  if (regular && (flags & O_TRUNC) == 0 && truncate_after_lock && ftruncate(fd, 0) != 0) {
    const int error = errno;
    close(fd);
    return FailHost(error, Transfer::kWrite, true);
  }

  OpenFile file;
  file.fd = fd;
  file.drive = drive;
  file.directory = directory;
  file.created = created;
  if (!regular && fstat(fd, &info) == 0 && S_ISCHR(info.st_mode)) {
    file.character_device = true;
    file.device_bits = CharacterDeviceBits(fd);
  } else if ((flags & O_ACCMODE) == O_RDONLY) {
    file.read_ahead = true;
    file.ahead.resize(kReadAheadBytes);
  }
  return Enter(std::move(file), handle);
}

int HostFiles::OpenDevice(const std::string& device, OpenAccess access, Handle& handle) {
  if (device.empty()) return NotReady(false);
  return OpenHost(device, AccessFlags(access), 0, drives_.CurrentDrive(), "", false, handle);
}

// ---- opening, creating, deleting

int HostFiles::Open(const std::string& path, OpenAccess access, Handle& handle) {
  HostPath where;
  if (const int error = Look(path, where)) return error;
  if (const auto device = DeviceFile(where)) return OpenDevice(*device, access, handle);
  if (!where.found()) return Fail(dos_error::kFileNotFound);

  const std::string host = where.HostFile();
  struct stat info {};
  if (stat(host.c_str(), &info) != 0) return FailHost(errno, Transfer::kRead, true);
  if (!S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode)) return Fail(dos_error::kAccessDenied);
  // A file without the owner's write permission is read-only to DOS, also
  // for a user whom the host would let write it.
  if (access != OpenAccess::kReadOnly && S_ISREG(info.st_mode) && !OwnerMayWrite(info)) {
    return Fail(dos_error::kAccessDenied);
  }
  return OpenHost(host, AccessFlags(access), 0, where.drive, where.directory, false, handle);
}

int HostFiles::Create(const std::string& path, std::uint8_t attributes, Handle& handle) {
  HostPath where;
  if (const int error = Look(path, where)) return error;
  if (const auto device = DeviceFile(where)) {
    return OpenDevice(*device, OpenAccess::kReadWrite, handle);
  }
  if (!where.name_valid) return Fail(dos_error::kPathNotFound);

  std::string host;
  if (where.found()) {
    host = where.HostFile();
    struct stat info {};
    if (stat(host.c_str(), &info) == 0 &&
        (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && !OwnerMayWrite(info)))) {
      return Fail(dos_error::kAccessDenied);
    }
  } else {
    host = where.HostFile(names_.SpellingForNewFile(where));
  }
  const mode_t mode = (attributes & attribute::kReadOnly) != 0 ? 0444 : 0666;
  // Emptied only once the file is locked, so that a file another program
  // is writing is never cut under it.
  return OpenHost(host, O_RDWR | O_CREAT, mode, where.drive, where.directory, true, handle,
                  true);
}

int HostFiles::Delete(const std::string& path) {
  HostPath where;
  if (const int error = Look(path, where)) return error;
  if (DeviceFile(where)) return Fail(dos_error::kAccessDenied);
  if (!where.found()) return Fail(dos_error::kFileNotFound);

  const std::string host = where.HostFile();
  struct stat info {};
  if (stat(host.c_str(), &info) != 0) return FailHost(errno, Transfer::kWrite, true);
  // Only plain files are DOS's to delete: never a directory, a device node
  // or a pipe that a drive's folder happens to hold.
  if (!S_ISREG(info.st_mode) || !OwnerMayWrite(info)) return Fail(dos_error::kAccessDenied);
  if (unlink(host.c_str()) != 0) return FailHost(errno, Transfer::kWrite, true);
  names_.RememberDeleted(where.directory, where.host_name);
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

int HostFiles::Write(Handle handle, const void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  int fd = handle;
  bool on_disk = false;
  OpenFile* file = nullptr;
  if (!IsStandardHandle(handle)) {
    file = Find(handle);
    if (file == nullptr) return Fail(dos_error::kInvalidHandle);
    fd = file->fd;
    on_disk = !file->character_device;
  }

  if (count == 0) {
    // DOS cuts a file at the current position on a write of zero bytes.
    if (!on_disk) return Succeed();
    const off_t position = lseek(fd, 0, SEEK_CUR);
    if (position < 0) return FailHost(errno, Transfer::kWrite, true);
    if (ftruncate(fd, position) != 0) {
      if (errno == EBADF || errno == EINVAL) return Fail(dos_error::kAccessDenied);
      return FailHost(errno, Transfer::kWrite, true);
    }
    return Succeed();
  }

  ssize_t n;
  do {
    n = write_call_(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    // A full disk is a write that falls short, not an error, as under DOS.
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return Succeed();
    if (errno == EBADF) return Fail(dos_error::kAccessDenied);  // a read-only handle
    return FailHost(errno, Transfer::kWrite, on_disk);
  }
  done = static_cast<std::size_t>(n);
  return Succeed();
}

int HostFiles::Close(Handle handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return Fail(dos_error::kInvalidHandle);
  const int fd = file->fd;
  const bool on_disk = !file->character_device;
  table_[handle - kFirstHandle].reset();
  // The handle is gone whatever close reports; a late write failure of the
  // host (a network disk) is still a write fault.
  if (close(fd) != 0 && errno != EINTR) return FailHost(errno, Transfer::kWrite, on_disk);
  return Succeed();
}

int HostFiles::Commit(Handle handle) {
  if (IsStandardHandle(handle)) return Succeed();
  OpenFile* file = Find(handle);
  if (file == nullptr) return Fail(dos_error::kInvalidHandle);
  if (file->character_device) return Succeed();
  if (fsync(file->fd) != 0 && errno != EINVAL) return FailHost(errno, Transfer::kWrite, true);
  if (file->created && !file->directory.empty()) {
    // A new file's directory entry must reach the disk too.
    const int directory = open(file->directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
      const int failure = fsync(directory) != 0 ? errno : 0;
      close(directory);
      if (failure != 0 && failure != EINVAL) return FailHost(failure, Transfer::kWrite, true);
    }
  }
  return Succeed();
}

// ---- directory search

int HostFiles::FindFirst(const std::string& pattern, std::uint8_t search_attributes,
                         FindResult& area) {
  area = FindResult{};
  HostPath where;
  if (const int error = Look(pattern, where)) return error;
  if (where.dos_name.empty() || !CanonicalComponent(where.dos_name)) {
    return Fail(dos_error::kFileNotFound);
  }
  std::vector<std::string> entries;
  if (const int failure = HostPathResolver::VisibleEntries(where.directory, entries)) {
    return FailHost(failure, Transfer::kRead, true);
  }
  // Kept in reverse order: FindNext takes the next one from the back.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (MatchesDosPattern(where.dos_name, DosUpper(*it))) area.pending_names.push_back(*it);
  }
  area.directory = where.directory;
  area.search_attributes = search_attributes;
  const int error = FillFindResult(area);
  return error == dos_error::kNoMoreFiles ? Fail(dos_error::kFileNotFound) : error;
}

int HostFiles::FindNext(FindResult& area) {
  if (area.directory.empty()) return Fail(dos_error::kNoMoreFiles);
  return FillFindResult(area);
}

int HostFiles::FillFindResult(FindResult& area) {
  constexpr std::uint8_t kSpecial = attribute::kHidden | attribute::kSystem | attribute::kDirectory;
  while (!area.pending_names.empty()) {
    const std::string name = area.pending_names.back();
    area.pending_names.pop_back();
    struct stat info {};
    if (stat(HostPath::Join(area.directory, name).c_str(), &info) != 0) continue;  // gone meanwhile
    std::uint8_t attributes = 0;
    if (S_ISDIR(info.st_mode)) {
      attributes = attribute::kDirectory;
    } else if (S_ISREG(info.st_mode)) {
      attributes = attribute::kArchive;
      if (!OwnerMayWrite(info)) attributes |= attribute::kReadOnly;
    } else {
      attributes = attribute::kSystem;  // devices, pipes, sockets: not plain files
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
  if (!drives_.Exists(number)) return Fail(dos_error::kInvalidDrive);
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
