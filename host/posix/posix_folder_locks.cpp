#include "host/posix/posix_folder_locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>

#include "host/posix/posix_lock_waiters.h"
#include "host/posix/posix_replacement.h"

namespace lopshear::posix {

namespace dos_error = platform::dos_error;
using platform::Transfer;

namespace {

using std::chrono::milliseconds;

constexpr std::size_t kUniquePart = 6;  // what mkostemp puts in place of XXXXXX

bool IsHiddenFileName(std::string_view name) {
  const std::string_view prefix = PosixReplacement::kHiddenFilePrefix;
  if (name.size() != prefix.size() + kUniquePart || !name.starts_with(prefix)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::vector<std::string> HiddenFileNames(int folder_fd) {
  std::vector<std::string> names;
  const int listing = dup(folder_fd);
  if (listing < 0) return names;
  DIR* folder = fdopendir(listing);
  if (folder == nullptr) {
    close(listing);
    return names;
  }
  while (const dirent* entry = readdir(folder)) {
    if (IsHiddenFileName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(folder);
  return names;
}

bool WriteLockFree(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_SETLK, &lock) == 0;
}

bool SameEntry(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Time for a waiter to be woken and take the lock, before the run tries to
// take it back.
constexpr milliseconds kWaiterStart{50};
constexpr milliseconds kRetakePause{5};
// How long the run waits for the waiter to let go again.
constexpr milliseconds kRetakeLimit{1000};

bool SetLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return fcntl(fd, F_SETLK, &lock) == 0;
}

bool HeldByAnother(int host_errno) { return host_errno == EAGAIN || host_errno == EACCES; }

}  // namespace

// What the program's runs make of a hidden file: a plain file of one name;
// this user's (a new file is its maker's) or the log's owner's (a root run
// gives it the log's owner); its bits read and write ones as it is made
// (mkostemp's 0600), then the log's own (a copy adds the owner's write),
// so never an execute, set-id or sticky bit that the log lacks. Anything
// else in the folder is another's and stays.
class LeftoverRule {
 public:
  // log: the log that the folder is claimed for, where there is one.
  explicit LeftoverRule(const struct stat* log)
      : log_owner_(log != nullptr ? log->st_uid : geteuid()),
        allowed_bits_(kReadWriteBits | (log != nullptr ? log->st_mode & 07777 : 0)) {}

  bool Made(const struct stat& file) const {
    const bool owner = file.st_uid == geteuid() || file.st_uid == log_owner_;
    const bool bits = ((file.st_mode & 07777) & ~allowed_bits_) == 0;
    return S_ISREG(file.st_mode) && file.st_nlink == 1 && owner && bits;
  }

 private:
  static constexpr mode_t kReadWriteBits = 0666;
  uid_t log_owner_;
  mode_t allowed_bits_;
};

PosixFolderLocks::PosixFolderLocks(PosixFileTable& table) : table_(table), record_(table.Record()) {}

PosixFolderLocks::~PosixFolderLocks() {
  for (const auto& [identity, fd] : claimed_folders_) close(fd);
}

int PosixFolderLocks::ClaimFolder(const std::string& path) {
  table_.FlushAllGathered();
  platform::ResolvedPath where;
  if (const int error = table_.ResolvePath(path, where)) return error;
  table_.SetAttempt(where.directory);
  int fd;
  do {
    fd = open(where.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return table_.FailHost(errno, Transfer::kRead, true);
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return table_.FailHost(error, Transfer::kRead, true);
  }
  const FileIdentity identity{info.st_dev, info.st_ino};
  const bool held_here = std::any_of(claimed_folders_.begin(), claimed_folders_.end(),
                                     [&](const auto& claim) { return claim.first == identity; });
  if (held_here) {
    close(fd);
    return record_.Succeed();
  }
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) {
      return record_.Refuse(dos_error::kLockViolation, where.directory,
                    "another run of the program holds this folder", "wait for it to finish");
    }
    // A file system without flock: the folder cannot be claimed, and the
    // run goes on without the claim (and without removing leftovers).
    return record_.Succeed();
  }
  claimed_folders_.emplace_back(identity, fd);
  struct stat log {};
  const bool log_there = where.found() && lstat(where.host_file.c_str(), &log) == 0 && S_ISREG(log.st_mode);
  RemoveLeftovers(fd, LeftoverRule(log_there ? &log : nullptr));
  return record_.Succeed();
}

bool PosixFolderLocks::IsOpenHere(const FileIdentity& identity) const {
  const auto& slots = table_.Handles().Slots();
  return std::any_of(slots.begin(), slots.end(),
                     [&](const auto& file) { return file && file->identity == identity; });
}

// A hidden file is a leftover when the program's runs make such a file and
// nobody holds it: a live run of any version of the program keeps a write
// lock on its hidden file. A file open in this object is never opened here
// at all, since closing a second descriptor of it would drop this process's
// locks on it; nor is another's file, whose locks are not the program's.
void PosixFolderLocks::RemoveLeftovers(int folder_fd, const LeftoverRule& rule) {
  for (const std::string& name : HiddenFileNames(folder_fd)) {
    struct stat before {};
    if (fstatat(folder_fd, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!rule.Made(before) || IsOpenHere({before.st_dev, before.st_ino})) continue;
    const int fd = openat(folder_fd, name.c_str(),
                          O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat now {};
    // Unlinked only while it is still the file that was looked at and locked.
    if (fstat(fd, &opened) == 0 && SameEntry(opened, before) && rule.Made(opened) && WriteLockFree(fd) &&
        fstatat(folder_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameEntry(now, opened)) {
      unlinkat(folder_fd, name.c_str(), 0);
    }
    close(fd);
  }
}

// A run's claim is an exclusive flock on the folder: a shared one is
// refused while it stands. The shared lock is let go at once; a run that
// tries its claim in that very moment is refused as if a run held it.
int PosixFolderLocks::LookAtFolderClaim(const std::string& path) {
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

int PosixFolderLocks::LetWaitersIn(Handle handle) {
  PosixOpenFile* file = table_.Find(handle);
  if (file == nullptr) return record_.Fail(platform::dos_error::kInvalidHandle);
  if (file->device) return record_.Succeed();
  // Where the host can tell that nobody waits, the lock is kept. Nobody has
  // the file open for writing in the common case, which a lease tells at
  // once; else the lock list is read.
  if (LockWaitersByLease(file->fd) == LockWaiters::kNone ||
      LockWaitersOn(file->identity.first, file->identity.second) == LockWaiters::kNone) {
    return record_.Succeed();
  }
  // What the waiter reads must be on the host first.
  table_.FlushGatheredOf(file->identity);
  LetGoAndRetake(*file);
  return record_.Succeed();
}

// The lock is taken back with F_SETLK, tried again every few milliseconds
// while the waiter holds its own, for a second at most. A lock that cannot
// be had back by then is no failure: the file stays open and readable, and
// the caller's own check of the file's bytes is what guards the log; the
// board merely is not kept out meanwhile.
void PosixFolderLocks::LetGoAndRetake(const PosixOpenFile& file) {
  const int access = fcntl(file.fd, F_GETFL) & O_ACCMODE;
  const short type = access == O_RDONLY ? F_RDLCK : F_WRLCK;
  SetLock(file.fd, F_UNLCK);
  std::this_thread::sleep_for(kWaiterStart);
  const auto give_up = std::chrono::steady_clock::now() + kRetakeLimit;
  while (!SetLock(file.fd, type) && HeldByAnother(errno) &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(kRetakePause);
  }
}

}  // namespace lopshear::posix
