// PosixFiles' LetWaitersIn: the run's lock on a file given up for a moment,
// so that a board that is blocked waiting to write the file (as lockf or
// F_SETLKW wait) gets its turn, and taken back once the board is done.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "host/posix/posix_files.h"
#include "host/posix/posix_lock_waiters.h"

namespace lopshear::posix {

namespace {

using std::chrono::milliseconds;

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

int PosixFiles::LetWaitersIn(Handle handle) {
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
void PosixFiles::LetGoAndRetake(const PosixOpenFile& file) {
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
